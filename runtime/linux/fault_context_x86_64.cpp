// The x86-64 processor's part of the fault conversion on Linux.
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>

#include "runtime/linux/fault_context.hpp"
#include "runtime/linux/fault_context_x86_family.hpp"

namespace runtime::linux_fault {
namespace {

// 64-bit code; the saved registers in the order the instruction set numbers
// them; the instruction pointer.
constexpr x86_family::mode<std::uint64_t, 16> this_mode{
    x86::code_size::bits64,
    {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI, REG_R8, REG_R9,
     REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15},
    REG_RIP};

}  // namespace

long kernel_call(long number, long first, long second, long third, long fourth, long fifth,
                 long sixth) noexcept {
  long result;
  register long fourth_register asm("r10") = fourth;
  register long fifth_register asm("r8") = fifth;
  register long sixth_register asm("r9") = sixth;
  asm volatile("syscall"
               : "=a"(result)
               : "a"(number), "D"(first), "S"(second), "d"(third), "r"(fourth_register),
                 "r"(fifth_register), "r"(sixth_register)
               : "rcx", "r11", "memory");
  return result;
}

// rt_sigreturn, as the kernel expects to find it when a handler returns,
// in the very bytes that debuggers and the unwinder recognise as a signal
// frame's return (48 c7 c0 0f 00 00 00 0f 05), so that a backtrace from the
// handler goes on into the interrupted code. gdb looks at the bytes only of
// code whose name it does not know or that has "sigaction" in its name.
extern "C" void runtime_linux_sigaction_return();
asm(".text\n"
    ".globl runtime_linux_sigaction_return\n"
    ".hidden runtime_linux_sigaction_return\n"
    ".type runtime_linux_sigaction_return, @function\n"
    ".align 16\n"
    "runtime_linux_sigaction_return:\n\t"
    "movq $15, %rax\n\t"
    "syscall\n\t"
    ".size runtime_linux_sigaction_return, .-runtime_linux_sigaction_return");

// The kernel's struct sigaction on x86-64.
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

constexpr unsigned long restorer_flag = 0x04000000;  // SA_RESTORER

long set_signal_action(int signal, std::uintptr_t handler, unsigned long flags,
                       kernel_sigset mask) noexcept {
  const kernel_signal_action action{handler, flags | restorer_flag, runtime_linux_sigaction_return,
                                    mask};
  return kernel_call(SYS_rt_sigaction, signal,
                     static_cast<long>(reinterpret_cast<std::uintptr_t>(&action)), 0,
                     sizeof(kernel_sigset));
}

long map_memory(std::uintptr_t address, std::size_t size, int protection, int flags) noexcept {
  return kernel_call(SYS_mmap, static_cast<long>(address), static_cast<long>(size), protection,
                     flags, -1, 0);
}

// A misaligned access faults only while the alignment-check flag is set, and
// the flag stays set in the handler, where the C library's own misaligned
// accesses would fault again. The stack pointer steps over the red zone
// before the flags are pushed.
void clear_fault_flags() noexcept {
  asm volatile(
      "sub $128, %%rsp\n\t"
      "pushfq\n\t"
      "andq $~0x40000, (%%rsp)\n\t"
      "popfq\n\t"
      "add $128, %%rsp"
      :
      :
      : "memory", "cc");
}

std::uintptr_t stack_pointer(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(context.uc_mcontext.gregs[REG_RSP]);
}

// x86 reports the whole address of every memory fault.
std::uintptr_t fault_address(const siginfo_t& info, const ucontext_t& /*context*/,
                             checked_read /*read*/) noexcept {
  return reinterpret_cast<std::uintptr_t>(info.si_addr);
}

processor_fault classify_kernel_trap(const siginfo_t& /*info*/, const ucontext_t& context,
                                     checked_read read) noexcept {
  return x86_family::classify_kernel_trap(this_mode, context, read);
}

processor_fault classify_divide_error(const siginfo_t& /*info*/, const ucontext_t& context,
                                      checked_read read) noexcept {
  return x86_family::classify_divide_error(this_mode, context, read);
}

// x86 reports privileged instructions as #GP, never as SIGILL.
processor_fault classify_illegal_instruction(const siginfo_t& /*info*/,
                                             const ucontext_t& /*context*/,
                                             checked_read /*read*/) noexcept {
  return processor_fault::other;
}

}  // namespace runtime::linux_fault
