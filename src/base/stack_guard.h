// How much of the current thread's stack is left, for code that recurses as deep as its input:
// it asks at each recursive step and stops with its own error while there is still room to
// report it, whatever the thread's stack size (8 MiB on a main thread, 256 KiB on a thread a
// host started with a small stack).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velloquin {

#if defined(__SANITIZE_ADDRESS__)
#define VQ_STACK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VQ_STACK_SANITIZED 1
#endif
#endif

// The stack left free below the last step allowed: room for the deepest chain of calls that
// runs between two checks (one step of a walker with the library calls it makes, such as a
// filter's formatting or sorting) and for building and placing the error. The address
// sanitizer's frames are several times larger.
#ifdef VQ_STACK_SANITIZED
inline constexpr std::size_t kStackReserve = 128 * 1024;
#else
inline constexpr std::size_t kStackReserve = 64 * 1024;
#endif

// Where the calling function's frame is: read from the register where there is one, so that
// asking costs no frame pointer.
[[gnu::always_inline]] inline std::uintptr_t stack_pointer() noexcept {
#if defined(__x86_64__)
  std::uintptr_t sp;
  asm volatile("mov %%rsp, %0" : "=r"(sp));
  return sp;
#elif defined(__aarch64__)
  std::uintptr_t sp;
  asm volatile("mov %0, sp" : "=r"(sp));
  return sp;
#else
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
#endif
}

// The lowest stack address the calling thread lets its checks reach. Read once per thread (the
// thread's stack bounds, as the threads library reports them) and cheap to copy: a walker
// keeps it for the duration of its walk.
class StackLimit {
 public:
  static StackLimit current() noexcept;

  // True once the caller's frame lies within the reserve. A frame below the thread's stack
  // altogether belongs to another stack (a coroutine's), whose bounds are unknown: never true.
  [[gnu::always_inline]] bool reached() const noexcept {
    const std::uintptr_t here = stack_pointer();
    return here < floor_ && here >= low_;
  }

 private:
  StackLimit(std::uintptr_t low, std::uintptr_t floor) : low_(low), floor_(floor) {}
  std::uintptr_t low_;
  std::uintptr_t floor_;
};

// `StackLimit::current().reached()`, for code that keeps no limit of its own.
bool stack_exhausted() noexcept;

}  // namespace velloquin
