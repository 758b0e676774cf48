// The x86-64 processor's part of the fault conversion on Linux.
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>

#include "runtime/linux/processor_part.hpp"
#include "runtime/linux/processor_part_x86_family.hpp"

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

// 48 c7 c0 0f 00 00 00 0f 05
RUNTIME_LINUX_X86_SIGACTION_RETURN("movq $15, %rax\n\tsyscall");

constexpr processor_part this_part = x86_family::part<this_mode>;

// The kernel's struct sigaction on x86-64.
static_assert(signal_action_mask_offset(this_part.signal_action) == 24);
static_assert(signal_action_size(this_part.signal_action) == 32);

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

std::uintptr_t instruction_pointer(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(context.uc_mcontext.gregs[REG_RIP]);
}

long system_call_result(const ucontext_t& context) noexcept {
  return static_cast<long>(context.uc_mcontext.gregs[REG_RAX]);
}

// write(2, byte, 1) with the count's address and its next value in r9 and
// r8, which the system call keeps (it takes rcx and r11).
RUNTIME_LINUX_REPORT_BYTE("",
                          "movq %rsi, %r9\n\t"
                          "movq %rdx, %r8\n\t"
                          "movq %rdi, %rsi\n\t"
                          "movl $2, %edi\n\t"
                          "movl $1, %edx\n\t"
                          "movl $1, %eax\n\t"
                          "syscall",
                          "cmpq $1, %rax\n\t"
                          "jne 1f\n\t"
                          "movq %r8, (%r9)",
                          "ret");

}  // namespace runtime::linux_fault
