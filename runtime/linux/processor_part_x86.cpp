// The 32-bit x86 processor's part of the fault conversion on Linux.
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>

#include "runtime/linux/processor_part.hpp"
#include "runtime/linux/processor_part_x86_family.hpp"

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

// b8 ad 00 00 00 cd 80
RUNTIME_LINUX_X86_SIGACTION_RETURN("movl $173, %eax\n\tint $0x80");

constexpr processor_part this_part = x86_family::part<this_mode>;

// The kernel's struct sigaction on 32-bit x86: the mask at offset 12, a
// word's alignment.
static_assert(signal_action_mask_offset(this_part.signal_action) == 12);
static_assert(signal_action_size(this_part.signal_action) == 20);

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

std::uintptr_t instruction_pointer(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(context.uc_mcontext.gregs[REG_EIP]);
}

long system_call_result(const ucontext_t& context) noexcept {
  return static_cast<long>(context.uc_mcontext.gregs[REG_EAX]);
}

// write(2, byte, 1), the arguments taken from the stack, with ebx and esi,
// which the caller keeps, saved; the count's address in esi and its next
// value in edi, which the system call keeps.
RUNTIME_LINUX_REPORT_BYTE("",
                          "pushl %ebx\n\t"
                          "pushl %esi\n\t"
                          "pushl %edi\n\t"
                          "movl 16(%esp), %ecx\n\t"
                          "movl 20(%esp), %esi\n\t"
                          "movl 24(%esp), %edi\n\t"
                          "movl $2, %ebx\n\t"
                          "movl $1, %edx\n\t"
                          "movl $4, %eax\n\t"
                          "int $0x80",
                          "cmpl $1, %eax\n\t"
                          "jne 1f\n\t"
                          "movl %edi, (%esi)",
                          "popl %edi\n\t"
                          "popl %esi\n\t"
                          "popl %ebx\n\t"
                          "ret");

}  // namespace runtime::linux_fault
