// The ppc64el processor's part of the fault conversion on Linux.
#include <asm/ptrace.h>
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>

#include "runtime/linux/processor_part.hpp"

namespace runtime::linux_fault {
namespace {

// The summary-overflow bit of condition register field 0, in which `sc`
// says that the call failed: r3 then holds the positive error number.
constexpr unsigned long system_call_failed = 0x10000000;

}  // namespace

// `sc` keeps r3's result and reports a failure in cr0; r0 and r4 to r12,
// cr0, cr1, cr5 to cr7, ctr and xer do not survive it.
long kernel_call(long number, long first, long second, long third, long fourth, long fifth,
                 long sixth) noexcept {
  register long r0 asm("r0") = number;
  register long r3 asm("r3") = first;
  register long r4 asm("r4") = second;
  register long r5 asm("r5") = third;
  register long r6 asm("r6") = fourth;
  register long r7 asm("r7") = fifth;
  register long r8 asm("r8") = sixth;
  asm volatile(
      "sc\n\t"
      "mfcr %0"
      : "+r"(r0), "+r"(r3), "+r"(r4), "+r"(r5), "+r"(r6), "+r"(r7), "+r"(r8)
      :
      : "r9", "r10", "r11", "r12", "cr0", "cr1", "cr5", "cr6", "cr7", "ctr", "xer", "memory");
  return (static_cast<unsigned long>(r0) & system_call_failed) != 0 ? -r3 : r3;
}

// The kernel's struct sigaction has the restorer field, left null: the
// kernel returns from a handler through its own trampoline in the vDSO.
// Every memory fault comes with its whole address (the DAR), the kernel and
// the emulator report a privileged instruction as ILL_PRVOPC, and integer
// division never traps (a zero divisor and INT_MIN / -1 give undefined
// results).
constexpr processor_part this_part{
    .signal_action = {.restorer_field = true, .restorer = nullptr},
};
static_assert(signal_action_mask_offset(this_part.signal_action) == 24);
static_assert(signal_action_size(this_part.signal_action) == 32);

long map_memory(std::uintptr_t address, std::size_t size, int protection, int flags) noexcept {
  return kernel_call(SYS_mmap, static_cast<long>(address), static_cast<long>(size), protection,
                     flags, -1, 0);
}

// Nothing lingers here: no processor flag makes ordinary code fault (the
// floating-point traps are off while the FPSCR's enable bits are).
void clear_fault_flags() noexcept {}

std::uintptr_t stack_pointer(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(context.uc_mcontext.gp_regs[PT_R1]);
}

std::uintptr_t instruction_pointer(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(context.uc_mcontext.gp_regs[PT_NIP]);
}

// The result as kernel_call gives it: negated where cr0 says it failed.
long system_call_result(const ucontext_t& context) noexcept {
  const auto result = static_cast<long>(context.uc_mcontext.gp_regs[PT_R3]);
  return (context.uc_mcontext.gp_regs[PT_CCR] & system_call_failed) != 0 ? -result : result;
}

// write(2, byte, 1) as system call 4. The count's address and its next value
// wait in the red zone below the stack pointer (a leaf's own, which the
// kernel leaves alone), as sc keeps no argument register. The result is
// compared in cr7, so that cr0 still says whether the call failed until the
// store; a failure returns the negated error number.
RUNTIME_LINUX_REPORT_BYTE("",
                          "std 4, -8(1)\n\t"
                          "std 5, -16(1)\n\t"
                          "mr 4, 3\n\t"
                          "li 3, 2\n\t"
                          "li 5, 1\n\t"
                          "li 0, 4\n\t"
                          "sc",
                          "ld 4, -8(1)\n\t"
                          "ld 5, -16(1)\n\t"
                          "bso 0, 1f\n\t"
                          "cmpdi 7, 3, 1\n\t"
                          "bne 7, 1f\n\t"
                          "std 5, 0(4)",
                          "bnslr 0\n\t"
                          "neg 3, 3\n\t"
                          "blr");

}  // namespace runtime::linux_fault
