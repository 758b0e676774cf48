// The 32-bit x86 processor's part of the fault conversion on Linux.
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>

#include "runtime/linux/fault_context.hpp"
#include "runtime/linux/fault_context_x86_family.hpp"

namespace runtime::linux_fault {
namespace {

// 32-bit code; the saved registers in the order the instruction set numbers
// them; the instruction pointer.
constexpr x86_family::mode<std::uint32_t, 8> this_mode{
    x86::code_size::bits32,
    {REG_EAX, REG_ECX, REG_EDX, REG_EBX, REG_ESP, REG_EBP, REG_ESI, REG_EDI},
    REG_EIP};

}  // namespace

// int $0x80 takes the sixth argument in ebp, which may be the frame
// pointer: it is saved around the call, and loaded with the fifth from
// memory, since no register is left to hold them both.
long kernel_call(long number, long first, long second, long third, long fourth, long fifth,
                 long sixth) noexcept {
  const long last[2] = {fifth, sixth};
  const long* last_pointer = last;
  long result;
  asm volatile(
      "push %%ebp\n\t"
      "movl 4(%%edi), %%ebp\n\t"
      "movl (%%edi), %%edi\n\t"
      "int $0x80\n\t"
      "pop %%ebp"
      : "=a"(result), "+D"(last_pointer)
      : "0"(number), "b"(first), "c"(second), "d"(third), "S"(fourth)
      : "memory");
  return result;
}

// rt_sigreturn, as the kernel expects to find it when a handler returns,
// in the bytes that debuggers and the unwinder recognise as a signal
// frame's return (b8 ad 00 00 00 cd 80).
extern "C" void runtime_linux_sigaction_return();
asm(".text\n"
    ".globl runtime_linux_sigaction_return\n"
    ".hidden runtime_linux_sigaction_return\n"
    ".type runtime_linux_sigaction_return, @function\n"
    ".align 16\n"
    "runtime_linux_sigaction_return:\n\t"
    "movl $173, %eax\n\t"
    "int $0x80\n\t"
    ".size runtime_linux_sigaction_return, .-runtime_linux_sigaction_return");

// The kernel's struct sigaction on 32-bit x86: the mask at offset 12, where
// a 64-bit field is aligned to 4 bytes.
struct kernel_signal_action {
  std::uintptr_t handler;
  unsigned long flags;
  void (*restorer)();
  kernel_sigset mask;
};
static_assert(offsetof(kernel_signal_action, flags) == 4);
static_assert(offsetof(kernel_signal_action, restorer) == 8);
static_assert(offsetof(kernel_signal_action, mask) == 12);
static_assert(sizeof(kernel_signal_action) == 20);

constexpr unsigned long restorer_flag = 0x04000000;  // SA_RESTORER

long set_signal_action(int signal, std::uintptr_t handler, unsigned long flags,
                       kernel_sigset mask) noexcept {
  const kernel_signal_action action{handler, flags | restorer_flag, runtime_linux_sigaction_return,
                                    mask};
  return kernel_call(SYS_rt_sigaction, signal, reinterpret_cast<long>(&action), 0,
                     sizeof(kernel_sigset));
}

// mmap2, whose offset counts pages; the old mmap takes its arguments in
// memory.
long map_memory(std::uintptr_t address, std::size_t size, int protection, int flags) noexcept {
  return kernel_call(SYS_mmap2, static_cast<long>(address), static_cast<long>(size), protection,
                     flags, -1, 0);
}

// A misaligned access faults only while the alignment-check flag is set,
// and the flag stays set in the handler, where the C library's own
// misaligned accesses would fault again.
void clear_fault_flags() noexcept {
  asm volatile(
      "pushfl\n\t"
      "andl $~0x40000, (%%esp)\n\t"
      "popfl"
      :
      :
      : "memory", "cc");
}

std::uintptr_t stack_pointer(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(context.uc_mcontext.gregs[REG_ESP]);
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
