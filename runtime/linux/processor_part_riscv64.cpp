// The riscv64 processor's part of the fault conversion on Linux.
#include <sys/syscall.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/linux/processor_part.hpp"
#include "runtime/linux/riscv64_instructions.hpp"

namespace runtime::linux_fault {
namespace {

// The kernel reports a CSR or an instruction of a more privileged mode as an
// illegal instruction: only the instruction word tells them apart. The word
// is read only once the kernel has said it can be.
bool is_privileged_instruction(const siginfo_t& /*info*/, const ucontext_t& context,
                               checked_read read) noexcept {
  std::array<unsigned char, riscv64::instruction_length> code;
  return read(static_cast<std::uintptr_t>(context.uc_mcontext.__gregs[REG_PC]), code.data(),
              code.size()) == code.size() &&
         riscv64::is_privileged_instruction(riscv64::instruction_word(code));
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

// The kernel's struct sigaction has no restorer field (the kernel returns
// from a handler through its own trampoline in the vDSO), so the mask
// follows the flags. Every memory fault comes with its whole address, and
// integer division never traps (a zero divisor gives all ones).
constexpr processor_part this_part{
    .signal_action = {.restorer_field = false, .restorer = nullptr},
    .privileged_instruction = is_privileged_instruction,
};
static_assert(signal_action_mask_offset(this_part.signal_action) == 16);
static_assert(signal_action_size(this_part.signal_action) == 24);

long map_memory(std::uintptr_t address, std::size_t size, int protection, int flags) noexcept {
  return kernel_call(SYS_mmap, static_cast<long>(address), static_cast<long>(size), protection,
                     flags, -1, 0);
}

// Nothing lingers here: no processor flag makes ordinary code fault.
void clear_fault_flags() noexcept {}

std::uintptr_t stack_pointer(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(context.uc_mcontext.__gregs[REG_SP]);
}

std::uintptr_t instruction_pointer(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(context.uc_mcontext.__gregs[REG_PC]);
}

long system_call_result(const ucontext_t& context) noexcept {
  return static_cast<long>(context.uc_mcontext.__gregs[REG_A0]);
}

// write(2, byte, 1), with the count's address and its next value in a3 and
// a4, which the system call keeps.
RUNTIME_LINUX_REPORT_BYTE("",
                          "mv a3, a1\n\t"
                          "mv a4, a2\n\t"
                          "mv a1, a0\n\t"
                          "li a0, 2\n\t"
                          "li a2, 1\n\t"
                          "li a7, 64\n\t"
                          "ecall",
                          "li t0, 1\n\t"
                          "bne a0, t0, 1f\n\t"
                          "sd a4, 0(a3)",
                          "ret");

}  // namespace runtime::linux_fault
