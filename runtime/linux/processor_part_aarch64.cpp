// The aarch64 processor's part of the fault conversion on Linux.
#include <sys/syscall.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/linux/aarch64_instructions.hpp"
#include "runtime/linux/processor_part.hpp"

namespace runtime::linux_fault {
namespace {

// The kernel reports a system register or instruction that EL0 may not use
// as an undefined instruction, like udf: only the instruction word tells
// them apart. The word is read only once the kernel has said it can be: an
// execute-only page holds code that the handler cannot read.
bool is_privileged_instruction(const siginfo_t& /*info*/, const ucontext_t& context,
                               checked_read read) noexcept {
  std::array<unsigned char, aarch64::instruction_length> code;
  return read(static_cast<std::uintptr_t>(context.uc_mcontext.pc), code.data(), code.size()) ==
             code.size() &&
         aarch64::is_privileged_instruction(aarch64::instruction_word(code));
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

// The kernel's struct sigaction has the restorer field, left null: the
// kernel returns from a handler through its own trampoline in the vDSO.
// Every memory fault comes with its whole address, and integer division
// never traps (a zero divisor gives 0).
constexpr processor_part this_part{
    .signal_action = {.restorer_field = true, .restorer = nullptr},
    .privileged_instruction = is_privileged_instruction,
};
static_assert(signal_action_mask_offset(this_part.signal_action) == 24);
static_assert(signal_action_size(this_part.signal_action) == 32);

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

std::uintptr_t instruction_pointer(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(context.uc_mcontext.pc);
}

long system_call_result(const ucontext_t& context) noexcept {
  return static_cast<long>(context.uc_mcontext.regs[0]);
}

// write(2, byte, 1), with the count's address and its next value in x3 and
// x4, which the system call keeps.
RUNTIME_LINUX_REPORT_BYTE("",
                          "mov x3, x1\n\t"
                          "mov x4, x2\n\t"
                          "mov x1, x0\n\t"
                          "mov x0, #2\n\t"
                          "mov x2, #1\n\t"
                          "mov x8, #64\n\t"
                          "svc #0",
                          "cmp x0, #1\n\t"
                          "b.ne 1f\n\t"
                          "str x4, [x3]",
                          "ret");

}  // namespace runtime::linux_fault
