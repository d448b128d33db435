// Runs a function on a thread of its own with a small stack, as a host may start one (Python
// after `threading.stack_size(256 * 1024)`), so that a recursion the engine fails to bound
// crashes there instead of passing within a main thread's 8 MiB. Shared by the engine fuzz
// target and the engine's tests.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdlib>
#include <functional>

namespace velloquin::fuzz {

inline constexpr std::size_t kSmallStack = 256 * 1024;

inline void run_with_stack(std::size_t size, const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size);
  auto start = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  pthread_t thread;
  if (pthread_create(&thread, &attr, start, const_cast<std::function<void()>*>(&body)) != 0) {
    std::abort();
  }
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace velloquin::fuzz
