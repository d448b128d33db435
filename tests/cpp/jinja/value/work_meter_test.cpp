// The work meter of the render on this thread, and the pace of one building loop.
#include "jinja/value/work_meter.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace velloquin::jinja {
namespace {

struct Asked {
  std::size_t times = 0;
  bool stop = false;
};

Result<void, Error> ask(void* host) {
  auto* asked = static_cast<Asked*>(host);
  ++asked->times;
  if (asked->stop) return err(Error(ErrorKind::InvalidOperation, "stop"));
  return {};
}

// A loop building items is paced by the render running on this thread, a nested render by its
// own meter, and no meter at all outside renders; the bound holds in every case.
TEST(WorkMeter, BuildersSpendOnTheInnermostRenderOfTheirThread) {
  Asked outer_asked, inner_asked;
  EXPECT_EQ(WorkMeter::current(), nullptr);
  {
    WorkMeter outer(&ask, &outer_asked);
    {
      WorkMeter inner(&ask, &inner_asked);
      EXPECT_EQ(WorkMeter::current(), &inner);
      Pace pace = Pace::items();
      for (std::size_t i = 1; i <= kCheckInterval * kItemsPerUnit * 3; ++i) {
        ASSERT_TRUE(pace.at(i).ok());
      }
    }
    EXPECT_EQ(WorkMeter::current(), &outer);
  }
  EXPECT_EQ(WorkMeter::current(), nullptr);
  EXPECT_EQ(outer_asked.times, 0u);
  EXPECT_EQ(inner_asked.times, 3u);
}

TEST(WorkMeter, APaceStopsAtTheHostsWordAndPastItsBound) {
  Asked asked{.stop = true};
  {
    WorkMeter meter(&ask, &asked);
    Pace pace = Pace::bytes();
    std::size_t built = 0;
    Result<void, Error> paced;
    while (paced.ok()) paced = pace.at(built += 100);
    EXPECT_EQ(paced.error().display(), "invalid operation: stop");
    EXPECT_LE(built, kCheckInterval * kBytesPerUnit + 64 * kBytesPerUnit + 100);
  }
  // Without a render nobody is asked, and the bound is the last count allowed.
  Pace pace = Pace::items();
  for (std::size_t i = 1; i <= kMaxItems; i += 4099) ASSERT_TRUE(pace.at(i).ok());
  EXPECT_TRUE(pace.at(kMaxItems).ok());
  EXPECT_EQ(pace.at(kMaxItems + 1).error().display(),
            "invalid operation: sequence is too large (more than 10000000 items)");
}

}  // namespace
}  // namespace velloquin::jinja
