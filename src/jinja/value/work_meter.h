// The work of the render running on this thread and the size of what it builds. Every step of
// the evaluator spends work here, and so does any loop that walks or builds much at once (a
// filter over a long string, a slice, a sort): the host is asked whether to go on from inside
// such a loop, not only once it returns, and nothing built grows past the bounds below.
#pragma once

#include <cstddef>
#include <limits>

#include "base/result.h"
#include "jinja/error.h"

namespace velloquin::jinja {

// The most one render may build: items in one sequence or map, bytes in one string, and bytes
// of output (each captured block's output as well).
inline constexpr std::size_t kMaxItems = 10'000'000;
inline constexpr std::size_t kMaxStringBytes = 100'000'000;
inline constexpr std::size_t kMaxOutputBytes = 100'000'000;

// Units of work between two questions to the host: tens of microseconds of the cheapest steps.
// A unit is about one evaluation step, or as many items or bytes as a step builds or walks in
// that time.
inline constexpr std::size_t kCheckInterval = 4096;
inline constexpr std::size_t kItemsPerUnit = 16;
inline constexpr std::size_t kBytesPerUnit = 1024;

Error too_many_items();    // "sequence is too large"
Error string_too_large();  // "string is too large"
Error output_too_large();  // "output is too large"

class WorkMeter {
 public:
  // Asked once every kCheckInterval units; its error ends the render. Null asks nobody.
  using Ask = velloquin::Result<void, Error> (*)(void* host);

  // The new meter is the thread's current one until it is destroyed.
  WorkMeter(Ask ask, void* host);
  ~WorkMeter();
  WorkMeter(const WorkMeter&) = delete;
  WorkMeter& operator=(const WorkMeter&) = delete;

  velloquin::Result<void, Error> spend(std::size_t units) {
    if (units < left_) {
      left_ -= units;
      return {};
    }
    return checkpoint();
  }

  // The meter of the render running on this thread; null outside renders.
  static WorkMeter* current();

 private:
  [[gnu::noinline]] velloquin::Result<void, Error> checkpoint();

  std::size_t left_ = kCheckInterval;
  Ask ask_;
  void* host_;
  WorkMeter* previous_;
};

// Spends `units` of the thread's render, if one is running.
velloquin::Result<void, Error> spend_work(std::size_t units);

// Paces one loop that builds or walks: `at(n)` with the count built or walked so far (items,
// bytes or steps) spends the work since the last time every so often and fails once the count
// passes the bound. Cheap enough for every item or every append.
class Pace {
 public:
  static Pace items() { return Pace(kItemsPerUnit, kMaxItems, &too_many_items); }
  static Pace bytes() { return Pace(kBytesPerUnit, kMaxStringBytes, &string_too_large); }
  // Steps of a walk (comparisons, characters): work only, no bound.
  static Pace steps() {
    return Pace(kItemsPerUnit, std::numeric_limits<std::size_t>::max(), nullptr);
  }

  velloquin::Result<void, Error> at(std::size_t done) {
    if (done < next_) return {};
    return advance(done);
  }

 private:
  Pace(std::size_t per_unit, std::size_t bound, Error (*too_large)())
      : per_unit_(per_unit), bound_(bound), too_large_(too_large), next_(stride()) {}
  std::size_t stride() const { return per_unit_ * 64; }
  velloquin::Result<void, Error> advance(std::size_t done);

  std::size_t per_unit_;
  std::size_t bound_;
  Error (*too_large_)();
  std::size_t next_;
  std::size_t spent_to_ = 0;
};

}  // namespace velloquin::jinja
