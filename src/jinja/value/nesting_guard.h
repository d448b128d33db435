// Bounds the recursion of the functions that walk nested values (printing, comparing,
// serialising), so that no value, however deep, can exhaust the stack: by levels, and by the
// stack the thread has left (a thread with a small stack runs out before the levels do).
#pragma once

#include "base/stack_guard.h"
#include "jinja/limits.h"

namespace velloquin::jinja {

class NestingGuard {
 public:
  NestingGuard() { ++depth_; }
  ~NestingGuard() { --depth_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  bool too_deep() const {
    if (depth_ <= kUncheckedValueNesting) return false;
    return depth_ > kMaxValueNesting || stack_exhausted();
  }

 private:
  static inline thread_local int depth_ = 0;
};

}  // namespace velloquin::jinja
