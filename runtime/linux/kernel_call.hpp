// The system calls that the run-time makes straight to the kernel, past the
// C library: errno stays as it was, and no C library function is bound for
// them at start-up. Each processor's part (processor_part_<processor>.cpp)
// defines them, since the way into the kernel differs between processors.
#pragma once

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

// The kernel's signal set, as rt_sigprocmask and rt_sigaction take it.
using kernel_sigset = std::uint64_t;

// mmap (the call and its offset's unit differ between processors): the
// address, or the negated error number.
long map_memory(std::uintptr_t address, std::size_t size, int protection, int flags) noexcept;

}  // namespace runtime::linux_fault
