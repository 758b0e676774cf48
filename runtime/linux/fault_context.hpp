// What the fault conversion on Linux needs of the processor: its way into
// the kernel and the kernel's structures as it lays them out, the saved
// registers of the interrupted code, and the faults that only the
// processor's own state tells apart. Each processor has a file of its own.
#pragma once

#include <signal.h>
#include <ucontext.h>

#include <cstddef>
#include <cstdint>

#include "runtime/fault_table.hpp"

namespace runtime::linux_fault {

// A system call straight to the kernel: its result, or the negated error
// number. errno stays as it was, and no C library function is bound for it
// at start-up.
long kernel_call(long number, long first = 0, long second = 0, long third = 0, long fourth = 0,
                 long fifth = 0, long sixth = 0) noexcept;

// The kernel's signal set, as rt_sigprocmask and rt_sigaction take it.
using kernel_sigset = std::uint64_t;

// rt_sigaction for `signal`: `handler` (a function, SIG_IGN or SIG_DFL) with
// `flags` and `mask`, in the layout of the kernel's struct sigaction, which
// differs between processors (a restorer field or none, the mask's
// alignment). 0, or the negated error number.
long set_signal_action(int signal, std::uintptr_t handler, unsigned long flags,
                       kernel_sigset mask) noexcept;

// mmap straight to the kernel (the call and its offset's unit differ
// between processors): the address, or the negated error number.
long map_memory(std::uintptr_t address, std::size_t size, int protection, int flags) noexcept;

// Copies the bytes from `address` up to `size` that the kernel says can be
// read, up to the first that cannot (an instruction at the end of a page
// may be followed by an unreadable one), to `to`, and returns their count;
// never touches unreadable memory.
using checked_read = std::size_t (*)(std::uintptr_t address, void* to, std::size_t size) noexcept;

// Called first in the handler, before any other code runs: a processor flag
// that makes ordinary code fault (x86's alignment check) is cleared.
void clear_fault_flags() noexcept;

// The interrupted code's stack pointer.
std::uintptr_t stack_pointer(const ucontext_t& context) noexcept;

// The exact address of a memory fault (SIGSEGV, SIGBUS): the signal's
// si_addr where the processor reports it whole, otherwise what the
// faulting instruction tells.
std::uintptr_t fault_address(const siginfo_t& info, const ucontext_t& context,
                             checked_read read) noexcept;

// A SIGSEGV that the kernel sends for a processor exception without a fault
// address (si_code SI_KERNEL).
processor_fault classify_kernel_trap(const siginfo_t& info, const ucontext_t& context,
                                     checked_read read) noexcept;

// A SIGFPE for an integer division (FPE_INTDIV): some processors raise the
// same exception for a quotient too large for its register (INT_MIN / -1),
// which only the divisor, when it is not zero, tells apart.
processor_fault classify_divide_error(const siginfo_t& info, const ucontext_t& context,
                                      checked_read read) noexcept;

// A SIGILL other than ILL_PRVOPC: some processors report a privileged
// instruction only as an illegal one.
processor_fault classify_illegal_instruction(const siginfo_t& info, const ucontext_t& context,
                                             checked_read read) noexcept;

}  // namespace runtime::linux_fault
