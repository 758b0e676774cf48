// The aarch64 processor's part of the fault conversion on Linux.
#include <sys/syscall.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/a64_instructions.hpp"
#include "runtime/linux/fault_context.hpp"

namespace runtime::linux_fault {
namespace {

// Whether the instruction at `address` reaches a register or system
// instruction of the kernel. Its word is read only once the kernel has said
// it can be: an execute-only page holds code that the handler cannot read.
bool is_privileged_instruction_at(std::uintptr_t address, checked_read read) noexcept {
  std::array<unsigned char, a64::instruction_length> code;
  return read(address, code.data(), code.size()) == code.size() &&
         a64::is_privileged_instruction(a64::instruction_word(code));
}

}  // namespace

long kernel_call(long number, long first, long second, long third, long fourth, long fifth,
                 long sixth) noexcept {
  register long x8 asm("x8") = number;
  register long x0 asm("x0") = first;
  register long x1 asm("x1") = second;
  register long x2 asm("x2") = third;
  register long x3 asm("x3") = fourth;
  register long x4 asm("x4") = fifth;
  register long x5 asm("x5") = sixth;
  asm volatile("svc #0"
               : "+r"(x0)
               : "r"(x8), "r"(x1), "r"(x2), "r"(x3), "r"(x4), "r"(x5)
               : "memory");
  return x0;
}

// The kernel's struct sigaction on aarch64. The restorer stays null: the
// kernel returns from a handler through its own trampoline in the vDSO.
struct kernel_signal_action {
  std::uintptr_t handler;
  unsigned long flags;
  void (*restorer)();
  kernel_sigset mask;
};
static_assert(offsetof(kernel_signal_action, flags) == 8);
static_assert(offsetof(kernel_signal_action, restorer) == 16);
static_assert(offsetof(kernel_signal_action, mask) == 24);
static_assert(sizeof(kernel_signal_action) == 32);

long set_signal_action(int signal, std::uintptr_t handler, unsigned long flags,
                       kernel_sigset mask) noexcept {
  const kernel_signal_action action{handler, flags, nullptr, mask};
  return kernel_call(SYS_rt_sigaction, signal,
                     static_cast<long>(reinterpret_cast<std::uintptr_t>(&action)), 0,
                     sizeof(kernel_sigset));
}

long map_memory(std::uintptr_t address, std::size_t size, int protection, int flags) noexcept {
  return kernel_call(SYS_mmap, static_cast<long>(address), static_cast<long>(size), protection,
                     flags, -1, 0);
}

// Nothing lingers here: alignment checking of ordinary accesses is a control
// bit of the kernel's (SCTLR_EL1.A, left off by Linux), and the exclusive
// and atomic accesses check alignment by themselves, only where they run.
void clear_fault_flags() noexcept {}

std::uintptr_t stack_pointer(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(context.uc_mcontext.sp);
}

// Every aarch64 memory fault comes with its whole address.
std::uintptr_t fault_address(const siginfo_t& info, const ucontext_t& /*context*/,
                             checked_read /*read*/) noexcept {
  return reinterpret_cast<std::uintptr_t>(info.si_addr);
}

// The kernel sends a SIGSEGV without an address only when it cannot build a
// signal frame, and there is nothing to decode.
processor_fault classify_kernel_trap(const siginfo_t& /*info*/, const ucontext_t& /*context*/,
                                     checked_read /*read*/) noexcept {
  return processor_fault::access_violation;
}

// Integer division never traps on aarch64: a zero divisor gives 0.
processor_fault classify_divide_error(const siginfo_t& /*info*/, const ucontext_t& /*context*/,
                                      checked_read /*read*/) noexcept {
  return processor_fault::int_divide_by_zero;
}

// The kernel reports a system register or instruction that EL0 may not use
// as an undefined instruction, like udf: only the instruction word tells
// them apart.
processor_fault classify_illegal_instruction(const siginfo_t& /*info*/, const ucontext_t& context,
                                             checked_read read) noexcept {
  return is_privileged_instruction_at(static_cast<std::uintptr_t>(context.uc_mcontext.pc), read)
             ? processor_fault::priv_instruction
             : processor_fault::other;
}

}  // namespace runtime::linux_fault
