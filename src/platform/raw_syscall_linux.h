// System calls made directly, without the C library: for code that runs in
// a process sharing another's memory, where the library's wrappers would
// write that process's errno and its other state. Linux on x86-64 and
// arm64; SL_RAW_SYSCALLS says whether this target has them.
#pragma once

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
#define SL_RAW_SYSCALLS 1

#include <sys/syscall.h>

namespace sl::posix {

// Returns what the kernel returns: the result, or minus the error number.
inline long rawSyscall(long number, long a = 0, long b = 0, long c = 0, long d = 0) {
#if defined(__x86_64__)
  long result;
  register long r10 __asm__("r10") = d;
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
                   : "rcx", "r11", "memory");
  return result;
#else
  register long x8 __asm__("x8") = number;
  register long x0 __asm__("x0") = a;
  register long x1 __asm__("x1") = b;
  register long x2 __asm__("x2") = c;
  register long x3 __asm__("x3") = d;
  __asm__ volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3) : "memory");
  return x0;
#endif
}

}  // namespace sl::posix

#endif
