/*
 * Meters the render on this thread: a thread-local pointer names the innermost live WorkMeter, and
 * the free functions spend against it or do nothing when none is set. Each time left_ runs out,
 * checkpoint() asks the host once, and Pace spreads the spending of long loops.
 */
#include "jinja/value/work_meter.h"

#include <algorithm>

#include "base/try.h"

namespace velloquin::jinja {

namespace {

thread_local WorkMeter* current_meter = nullptr;

}  // namespace

Error too_many_items() {
  return Error(ErrorKind::InvalidOperation,
               "sequence is too large (more than " + std::to_string(kMaxItems) + " items)");
}

Error string_too_large() {
  return Error(ErrorKind::InvalidOperation,
               "string is too large (more than " + std::to_string(kMaxStringBytes) + " bytes)");
}

Error output_too_large() {
  return Error(ErrorKind::InvalidOperation,
               "output is too large (more than " + std::to_string(kMaxOutputBytes) + " bytes)");
}

// Meters nest: each one saves the meter it replaces and the destructor puts that one back, so
// meters on one thread must end in the reverse order of their creation.
WorkMeter::WorkMeter(Ask ask, void* host) : ask_(ask), host_(host), previous_(current_meter) {
  current_meter = this;
}

WorkMeter::~WorkMeter() {
  current_meter = previous_;
}

WorkMeter* WorkMeter::current() {
  return current_meter;
}

velloquin::Result<void, Error> WorkMeter::checkpoint() {
  // This is reset first, so even a stopped meter waits a full interval before its next question.
  left_ = kCheckInterval;
  if (stop_) return err(*stop_);
  if (ask_ == nullptr) return {};
  auto asked = ask_(host_);
  if (!asked.ok()) stop_ = asked.error();
  return asked;
}

velloquin::Result<void, Error> within_bounds(const Value& value) {
  if (value.is_string()) {
    if (value.str().size() > kMaxStringBytes) return err(string_too_large());
  } else if (const Map* m = value.map_data()) {
    if (m->size() > kMaxItems) return err(too_many_items());
  } else if (const std::vector<Value>* items = value.items()) {
    if (items->size() > kMaxItems) return err(too_many_items());
  }
  return {};
}

velloquin::Result<void, Error> spend_work_of_render(std::size_t units) {
  WorkMeter* meter = current_meter;
  if (meter == nullptr) return {};
  return meter->spend(units);
}

bool walk_stopped() {
  WorkMeter* meter = current_meter;
  if (meter == nullptr) return false;
  if (meter->stopped()) return true;
  return meter->step() && !meter->checkpoint().ok();
}

velloquin::Result<void, Error> Pace::advance(std::size_t done) {
  if (done > bound_) return err(too_large_());
  // With Pace::items() and done 1024 from 0, (1024 − 0) / 16 = 64 units are spent, and the next
  // look is at 2048 unless the bound is nearer.
  VQ_CHECK(spend_work((done - spent_to_) / per_unit_));
  spent_to_ = done;
  // The next look comes no later than the first count past the bound.
  next_ = done + std::min(stride(), bound_ - done + 1);
  return {};
}

}  // namespace velloquin::jinja
