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

#include <atomic>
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

// The interrupted code's instruction address, and the register in which a
// system call returns its result there.
std::uintptr_t instruction_pointer(const ucontext_t& context) noexcept;
long system_call_result(const ucontext_t& context) noexcept;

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
// and the flags, a word each (MIPS puts the flags first); a restorer field
// on most processors; then the whole mask as the kernel's words, two for
// every 64 signals on a 32-bit processor, each aligned as a word.
struct signal_action_layout {
  // Whether the restorer field is there, between the flags and the mask.
  bool restorer_field;
  // The code that a handler returns through, given with SA_RESTORER; null
  // where the kernel returns through code of its own.
  void (*restorer)();
  // Whether the flags come before the handler. MIPS's are an int, which a
  // word holds at the same address on a little-endian processor.
  bool flags_first = false;
};

// The word (unsigned long) at which the mask begins, in bytes, and the size
// of the whole struct.
constexpr std::size_t signal_action_mask_offset(signal_action_layout layout) noexcept {
  return (layout.restorer_field ? 3 : 2) * sizeof(unsigned long);
}
constexpr std::size_t signal_action_size(signal_action_layout layout) noexcept {
  return signal_action_mask_offset(layout) + sizeof(whole_kernel_sigset);
}

// A processor's answer to one of the questions below.
using address_hook = std::uintptr_t (*)(const siginfo_t& info, const ucontext_t& context,
                                        checked_read read) noexcept;
using classification_hook = processor_fault (*)(const siginfo_t& info, const ucontext_t& context,
                                                checked_read read) noexcept;
using instruction_test = bool (*)(const siginfo_t& info, const ucontext_t& context,
                                  checked_read read) noexcept;

// set_signal_action made otherwise than with the kernel's rt_sigaction.
using signal_action_call = long (*)(int signal, std::uintptr_t handler, unsigned long flags,
                                    kernel_sigset mask) noexcept;

// What a processor's part tells of itself. A hook left null takes the
// answer that most processors give, as each says.
struct processor_part {
  signal_action_layout signal_action;
  // set_signal_action; null where it is rt_sigaction with the struct of
  // signal_action's layout.
  signal_action_call set_action = nullptr;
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

// One byte of the report to descriptor 2, with its count kept exactly
// (runtime/linux/report_character.cpp), defined by each part in its own
// code with RUNTIME_LINUX_REPORT_BYTE: the write system call of the
// byte at `byte`, and, when it returns 1, the store of `next` to `*count`,
// one instruction. A signal whose context's instruction address lies in
// [report_byte_returned, report_byte_committed) interrupted it after the
// call had returned and before the count was stored: the call's result
// register then says whether the byte went out. Anywhere else the count is
// right: before the call nothing went out, and a call that the kernel
// restarts leaves the address at its system call instruction. Returns the
// call's result.
extern "C" long runtime_linux_report_byte(const char* byte, std::atomic<std::size_t>* count,
                                          std::size_t next) noexcept;
extern "C" const char runtime_linux_report_byte_returned[];
extern "C" const char runtime_linux_report_byte_committed[];

}  // namespace runtime::linux_fault

// The framing of runtime_linux_report_byte in a part's file: `directives`
// set the instruction set where the part has more than one; `call` loads
// the arguments and makes the system call; `commit` tests the result and
// stores the count, its store the last instruction, its branch past the
// store to the local label 1; `leave` returns.
#define RUNTIME_LINUX_REPORT_BYTE(directives, call, commit, leave)                             \
  asm(".text\n"                                                                                \
      ".p2align 4\n"                                                                           \
      ".globl runtime_linux_report_byte\n"                                                     \
      ".hidden runtime_linux_report_byte\n"                                                    \
      ".type runtime_linux_report_byte, %function\n"                                           \
      ".globl runtime_linux_report_byte_returned\n"                                            \
      ".hidden runtime_linux_report_byte_returned\n"                                           \
      ".globl runtime_linux_report_byte_committed\n"                                           \
      ".hidden runtime_linux_report_byte_committed\n" directives                               \
      "runtime_linux_report_byte:\n\t" call "\nruntime_linux_report_byte_returned:\n\t" commit \
      "\nruntime_linux_report_byte_committed:\n"                                               \
      "1:\n\t" leave "\n\t.size runtime_linux_report_byte, .-runtime_linux_report_byte")
