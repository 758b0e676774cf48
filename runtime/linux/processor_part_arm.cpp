// The 32-bit arm processor's part of the fault conversion on Linux.
#include <sys/syscall.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "runtime/fault_report.hpp"
#include "runtime/linux/arm_instructions.hpp"
#include "runtime/linux/processor_part.hpp"

namespace runtime::linux_fault {
namespace {

// The Thumb state bit of the saved CPSR.
constexpr unsigned long thumb_state = 1ul << 5;

// The kernel reports a system control register that user code may not reach
// as an undefined instruction: only the instruction tells them apart. Its
// bytes are read only once the kernel has said they can be.
bool is_privileged_instruction(const siginfo_t& /*info*/, const ucontext_t& context,
                               checked_read read) noexcept {
  const bool thumb = (context.uc_mcontext.arm_cpsr & thumb_state) != 0;
  std::array<unsigned char, arm::instruction_length> code;
  return read(static_cast<std::uintptr_t>(context.uc_mcontext.arm_pc), code.data(), code.size()) ==
             code.size() &&
         arm::is_privileged_instruction(arm::instruction_word(code, thumb), thumb);
}

}  // namespace

// r7 holds the call's number, and is Thumb code's frame pointer: it is saved
// around the call rather than named as an operand.
long kernel_call(long number, long first, long second, long third, long fourth, long fifth,
                 long sixth) noexcept {
  register long r0 asm("r0") = first;
  register long r1 asm("r1") = second;
  register long r2 asm("r2") = third;
  register long r3 asm("r3") = fourth;
  register long r4 asm("r4") = fifth;
  register long r5 asm("r5") = sixth;
  asm volatile(
      "push {r7}\n\t"
      "mov r7, %[number]\n\t"
      "svc #0\n\t"
      "pop {r7}"
      : "+r"(r0)
      : [number] "r"(number), "r"(r1), "r"(r2), "r"(r3), "r"(r4), "r"(r5)
      : "memory");
  return r0;
}

// The kernel's struct sigaction has the restorer field, left null: the
// kernel returns from a handler through its own code. Every memory fault
// comes with its whole address. The processor has no divide instruction:
// the division helpers call __aeabi_idiv0 below, and no SIGFPE of a
// division reaches the handler.
constexpr processor_part this_part{
    .signal_action = {.restorer_field = true, .restorer = nullptr},
    .privileged_instruction = is_privileged_instruction,
};
// The mask is two 32-bit words at offset 12, where a 64-bit field would be
// aligned to 8, at offset 16.
static_assert(signal_action_mask_offset(this_part.signal_action) == 12);
static_assert(signal_action_size(this_part.signal_action) == 20);

// mmap2, whose offset counts pages; EABI has no old mmap.
long map_memory(std::uintptr_t address, std::size_t size, int protection, int flags) noexcept {
  return kernel_call(SYS_mmap2, static_cast<long>(address), static_cast<long>(size), protection,
                     flags, -1, 0);
}

// Nothing lingers here: alignment checking is the kernel's setting, and
// the exclusive accesses check alignment by themselves, only where they run.
void clear_fault_flags() noexcept {}

std::uintptr_t stack_pointer(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(context.uc_mcontext.arm_sp);
}

std::uintptr_t instruction_pointer(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(context.uc_mcontext.arm_pc);
}

long system_call_result(const ucontext_t& context) noexcept {
  return static_cast<long>(context.uc_mcontext.arm_r0);
}

// write(2, byte, 1) in the instruction set the rest of the code is in, with
// r4 and r7, which the caller keeps, saved; the count's address in r3 and
// its next value in r4, which the system call keeps.
#if defined(__thumb__)
#define RUNTIME_LINUX_ARM_CODE ".syntax unified\n.thumb\n.thumb_func\n"
#else
#define RUNTIME_LINUX_ARM_CODE ".syntax unified\n.arm\n"
#endif
RUNTIME_LINUX_REPORT_BYTE(RUNTIME_LINUX_ARM_CODE,
                          "push {r4, r7}\n\t"
                          "mov r3, r1\n\t"
                          "mov r4, r2\n\t"
                          "mov r1, r0\n\t"
                          "mov r0, #2\n\t"
                          "mov r2, #1\n\t"
                          "mov r7, #4\n\t"
                          "svc #0",
                          "cmp r0, #1\n\t"
                          "bne 1f\n\t"
                          "str r4, [r3]",
                          "pop {r4, r7}\n\t"
                          "bx lr");

}  // namespace runtime::linux_fault

// The run-time helpers of the compiler's division call these for a zero
// divisor; the C library's would raise SIGFPE, which the run could not tell
// from a signal the process raised for another reason. The division by
// zero is reported as the processor's would be. The run-time ABI names them.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" int __aeabi_idiv0(int /*result*/) {
  runtime::begin_fault_report(runtime::processor_fault::int_divide_by_zero);
  runtime::end_run_after_fault(runtime::processor_fault::int_divide_by_zero);
}

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" long long __aeabi_ldiv0(long long /*result*/) {
  runtime::begin_fault_report(runtime::processor_fault::int_divide_by_zero);
  runtime::end_run_after_fault(runtime::processor_fault::int_divide_by_zero);
}
