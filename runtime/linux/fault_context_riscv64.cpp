// The riscv64 processor's part of the fault conversion on Linux.
#include <sys/syscall.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/linux/fault_context.hpp"
#include "runtime/rv_instructions.hpp"

namespace runtime::linux_fault {
namespace {

// Whether the instruction at `address` reaches a CSR or runs a system
// instruction of a more privileged mode. Its word is read only once the
// kernel has said it can be.
bool is_privileged_instruction_at(std::uintptr_t address, checked_read read) noexcept {
  std::array<unsigned char, rv::instruction_length> code;
  return read(address, code.data(), code.size()) == code.size() &&
         rv::is_privileged_instruction(rv::instruction_word(code));
}

}  // namespace

long kernel_call(long number, long first, long second, long third, long fourth, long fifth,
                 long sixth) noexcept {
  register long a7 asm("a7") = number;
  register long a0 asm("a0") = first;
  register long a1 asm("a1") = second;
  register long a2 asm("a2") = third;
  register long a3 asm("a3") = fourth;
  register long a4 asm("a4") = fifth;
  register long a5 asm("a5") = sixth;
  asm volatile("ecall"
               : "+r"(a0)
               : "r"(a7), "r"(a1), "r"(a2), "r"(a3), "r"(a4), "r"(a5)
               : "memory");
  return a0;
}

// The kernel's struct sigaction on riscv64: no restorer field (the kernel
// returns from a handler through its own trampoline in the vDSO), so the
// mask follows the flags.
struct kernel_signal_action {
  std::uintptr_t handler;
  unsigned long flags;
  kernel_sigset mask;
};
static_assert(offsetof(kernel_signal_action, flags) == 8);
static_assert(offsetof(kernel_signal_action, mask) == 16);
static_assert(sizeof(kernel_signal_action) == 24);

// The struct is followed by the mask again. qemu-user 7.2 reads riscv64's
// struct as if it had a restorer field before the mask, and so takes the
// mask from the 8 bytes after the struct; whatever they held (the stack
// protector's canary, say) would then be blocked in the handler, and a
// fault there would end the process. The kernel reads only its own 24.
struct signal_action_for_emulator {
  kernel_signal_action action;
  kernel_sigset mask_again;
};

long set_signal_action(int signal, std::uintptr_t handler, unsigned long flags,
                       kernel_sigset mask) noexcept {
  const signal_action_for_emulator action{{handler, flags, mask}, mask};
  return kernel_call(SYS_rt_sigaction, signal,
                     static_cast<long>(reinterpret_cast<std::uintptr_t>(&action)), 0,
                     sizeof(kernel_sigset));
}

long map_memory(std::uintptr_t address, std::size_t size, int protection, int flags) noexcept {
  return kernel_call(SYS_mmap, static_cast<long>(address), static_cast<long>(size), protection,
                     flags, -1, 0);
}

// Nothing lingers here: no processor flag makes ordinary code fault.
void clear_fault_flags() noexcept {}

std::uintptr_t stack_pointer(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(context.uc_mcontext.__gregs[REG_SP]);
}

// Every riscv64 memory fault comes with its whole address.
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

// Integer division never traps on riscv64: a zero divisor gives all ones.
processor_fault classify_divide_error(const siginfo_t& /*info*/, const ucontext_t& /*context*/,
                                      checked_read /*read*/) noexcept {
  return processor_fault::int_divide_by_zero;
}

// The kernel reports a CSR or an instruction of a more privileged mode as
// an illegal instruction: only the instruction word tells them apart.
processor_fault classify_illegal_instruction(const siginfo_t& /*info*/, const ucontext_t& context,
                                             checked_read read) noexcept {
  return is_privileged_instruction_at(
             static_cast<std::uintptr_t>(context.uc_mcontext.__gregs[REG_PC]), read)
             ? processor_fault::priv_instruction
             : processor_fault::other;
}

}  // namespace runtime::linux_fault
