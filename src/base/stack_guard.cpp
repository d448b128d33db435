#include "base/stack_guard.h"

#include <pthread.h>

namespace velloquin {

namespace {

struct Bounds {
  std::uintptr_t low = 0;
  std::uintptr_t floor = 0;
  bool known = false;
};

// Zero until the thread's first check: constant-initialised, so reading it costs no guard.
thread_local Bounds bounds;

// The thread's stack as the threads library reports it; a stack it cannot report is never
// called exhausted (low and floor 0).
Bounds read_bounds() noexcept {
  Bounds read;
  read.known = true;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return read;
  void* address = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attr, &address, &size) == 0 && address != nullptr) {
    read.low = reinterpret_cast<std::uintptr_t>(address);
    read.floor = read.low + kStackReserve;
  }
  pthread_attr_destroy(&attr);
  return read;
}

}  // namespace

StackLimit StackLimit::current() noexcept {
  if (!bounds.known) bounds = read_bounds();
  return StackLimit(bounds.low, bounds.floor);
}

bool stack_exhausted() noexcept {
  return StackLimit::current().reached();
}

}  // namespace velloquin
