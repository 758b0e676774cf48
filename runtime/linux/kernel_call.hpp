// The system calls that the run-time makes straight to the kernel, past the
// C library: errno stays as it was, and no C library function is bound for
// them at start-up. Each processor's part (processor_part_<processor>.cpp)
// defines them, since the way into the kernel differs between processors.
#pragma once

#include <signal.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace runtime::linux_fault {

// A system call: its result, or the negated error number.
long kernel_call(long number, long first = 0, long second = 0, long third = 0, long fourth = 0,
                 long fifth = 0, long sixth = 0) noexcept;

// A pointer as an argument of kernel_call.
inline long address_argument(const volatile void* pointer) noexcept {
  return static_cast<long>(reinterpret_cast<std::uintptr_t>(pointer));
}

// The signals 1 to 64 of the kernel's signal set, signal n in bit n - 1:
// every signal that the run-time names.
using kernel_sigset = std::uint64_t;

// The kernel's whole signal set, as rt_sigprocmask, rt_sigaction and
// rt_sigtimedwait read and write it (their size argument is its size):
// 64-bit words for every signal up to the highest, one less than the C
// library's _NSIG. One word on most processors, two on MIPS, whose kernel
// has 127 signals; kernel_sigset is the first.
using whole_kernel_sigset = std::array<kernel_sigset, (_NSIG - 1 + 63) / 64>;
static_assert(sizeof(whole_kernel_sigset) == std::tuple_size_v<whole_kernel_sigset> * 8);

// mmap (the call and its offset's unit differ between processors): the
// address, or the negated error number.
long map_memory(std::uintptr_t address, std::size_t size, int protection, int flags) noexcept;

}  // namespace runtime::linux_fault
