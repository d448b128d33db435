// The work of the render running on this thread and the size of what it builds. Every step of
// the evaluator spends work here, and so does any loop that walks or builds much at once (a
// filter over a long string, a slice, a sort): the host is asked whether to go on from inside
// such a loop, not only once it returns, and nothing built grows past the bounds below.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

#include "base/result.h"
#include "jinja/error.h"
#include "jinja/limits.h"
#include "jinja/value/value.h"

namespace velloquin::jinja {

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

  // `units` when they are due before the next question: false (nothing spent) when that
  // question is due, which checkpoint() then asks.
  bool take(std::size_t units) {
    if (units >= left_) return false;
    left_ -= units;
    return true;
  }
  // One unit, for the cheapest steps: true when the host is due a question, which
  // checkpoint() then asks.
  bool step() { return --left_ == 0; }
  [[gnu::noinline]] velloquin::Result<void, Error> checkpoint();
  // Whether the host has said stop at some question: from then on the render only unwinds, and
  // every later question gives the same error without asking again.
  bool stopped() const { return stop_.has_value(); }
  const Error& stop_error() const { return *stop_; }

  // The meter of the render running on this thread; null outside renders.
  static WorkMeter* current();

 private:
  std::size_t left_ = kCheckInterval;
  std::optional<Error> stop_;
  Ask ask_;
  void* host_;
  WorkMeter* previous_;
};

// The work behind a value made or read in one step: a filter, a call or an operator can build
// or walk many items or bytes at once.
inline std::size_t bulk(const Value& value) {
  if (value.tag() < Value::Tag::String) return 0;
  if (value.is_string()) return value.str().size() / kBytesPerUnit;
  if (const Map* m = value.map_data()) return m->size() / kItemsPerUnit;
  const std::vector<Value>* items = value.items();
  return items != nullptr ? items->size() / kItemsPerUnit : 0;
}

// A value whose bulk is below this is within every bound of what a render builds; beyond it,
// within_bounds() says whether it is.
inline constexpr std::size_t kBoundedBulk =
    std::min(kMaxStringBytes / kBytesPerUnit, kMaxItems / kItemsPerUnit);
velloquin::Result<void, Error> within_bounds(const Value& value);

velloquin::Result<void, Error> spend_work_of_render(std::size_t units);

// For the walks over nested values that cannot fail (comparison, display): one unit of work for
// each value visited, since values that share their parts can make a short template walk for
// hours. True once the host has said stop, and from then on at every visit, so the whole walk
// unwinds at once; its result no longer matters, as the render fails at its next step.
bool walk_stopped();

// Spends `units` of the thread's render, if one is running.
inline velloquin::Result<void, Error> spend_work(std::size_t units) {
  if (units == 0) return {};
  return spend_work_of_render(units);
}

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
