// What the fault conversion on Linux needs of the processor: the kernel's
// structures as it lays them out, the saved registers of the interrupted
// code, and the faults that only the processor's own state tells apart.
//
// Each processor's part is a file of its own, processor_part_<processor>.cpp,
// which the build chooses. It defines the system calls of
// runtime/linux/kernel_call.hpp, clear_fault_flags and stack_pointer, and
// describes itself in this_part (below). The functions that most processors
// answer alike are defined once, in processor_part.cpp, over that
// description: set_signal_action, fault_address and the classify_
// functions.
#pragma once

#include <signal.h>
#include <ucontext.h>

#include <cstddef>
#include <cstdint>

#include "runtime/fault_table.hpp"
#include "runtime/linux/kernel_call.hpp"

namespace runtime::linux_fault {

// rt_sigaction for `signal`: `handler` (a function, SIG_IGN or SIG_DFL) with
// `flags` and `mask`, in the layout of the kernel's struct sigaction, which
// differs between processors (a restorer field or none, the mask's
// alignment). 0, or the negated error number.
long set_signal_action(int signal, std::uintptr_t handler, unsigned long flags,
                       kernel_sigset mask) noexcept;

// Copies the bytes from `address` up to `size` that the kernel says can be
// read, up to the first that cannot (an instruction at the end of a page
// may be followed by an unreadable one), to `to`, and returns their count;
// never touches unreadable memory.
using checked_read = std::size_t (*)(std::uintptr_t address, void* to, std::size_t size) noexcept;

// Called first in the handler, so that only the handler's own prologue runs
// before it: a processor flag that makes ordinary code fault (x86's
// alignment check) is cleared.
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

// How the kernel lays out its struct sigaction on the processor: the handler
// and the flags, a word each; a restorer field on most processors; then the
// mask as the kernel's words, two on a 32-bit processor, each aligned as a
// word.
struct signal_action_layout {
  // Whether the restorer field is there, between the flags and the mask.
  bool restorer_field;
  // The code that a handler returns through, given with SA_RESTORER; null
  // where the kernel returns through code of its own.
  void (*restorer)();
};

// The word (unsigned long) at which the mask begins, in bytes, and the size
// of the whole struct.
constexpr std::size_t signal_action_mask_offset(signal_action_layout layout) noexcept {
  return (layout.restorer_field ? 3 : 2) * sizeof(unsigned long);
}
constexpr std::size_t signal_action_size(signal_action_layout layout) noexcept {
  return signal_action_mask_offset(layout) + sizeof(kernel_sigset);
}

// A processor's answer to one of the questions below.
using address_hook = std::uintptr_t (*)(const siginfo_t& info, const ucontext_t& context,
                                        checked_read read) noexcept;
using classification_hook = processor_fault (*)(const siginfo_t& info, const ucontext_t& context,
                                                checked_read read) noexcept;
using instruction_test = bool (*)(const siginfo_t& info, const ucontext_t& context,
                                  checked_read read) noexcept;

// What a processor's part tells of itself. A hook left null takes the
// answer that most processors give, as each says.
struct processor_part {
  signal_action_layout signal_action;
  // fault_address; null where si_addr is the whole address.
  address_hook fault_address = nullptr;
  // classify_kernel_trap; null where the kernel sends a SIGSEGV without an
  // address only when it cannot build a signal frame: an access violation,
  // with nothing to decode.
  classification_hook kernel_trap = nullptr;
  // classify_divide_error; null where the exception of an integer division
  // is a zero divisor's.
  classification_hook divide_error = nullptr;
  // Whether the instruction of a SIGILL the kernel reports as illegal is a
  // privileged one; null where the kernel never reports one so.
  instruction_test privileged_instruction = nullptr;
};

// This processor's, in its part.
extern const processor_part this_part;

}  // namespace runtime::linux_fault
