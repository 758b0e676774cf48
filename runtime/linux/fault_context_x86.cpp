// The 32-bit x86 processor's part of the fault conversion on Linux.
#include <sys/syscall.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "runtime/linux/fault_context.hpp"
#include "runtime/x86_instructions.hpp"

namespace runtime::linux_fault {
namespace {

// Trap numbers of the exceptions that reach the handler as SIGSEGV with
// si_code SI_KERNEL.
constexpr greg_t overflow_trap = 4;
constexpr greg_t bound_range_trap = 5;
constexpr greg_t general_protection_trap = 13;

// Whether the instruction at `address` may run only in kernel mode.
bool is_privileged_instruction_at(std::uintptr_t address, checked_read read) noexcept {
  std::array<unsigned char, x86::max_instruction_length> code;
  const std::size_t length = read(address, code.data(), code.size());
  return x86::is_privileged_instruction(std::span(code).first(length), x86::code_size::bits32);
}

// The saved registers in the order the instruction set numbers them.
constexpr int saved_register[8] = {REG_EAX, REG_ECX, REG_EDX, REG_EBX,
                                   REG_ESP, REG_EBP, REG_ESI, REG_EDI};

std::uint32_t register_value(const ucontext_t& context, unsigned number) noexcept {
  return static_cast<std::uint32_t>(context.uc_mcontext.gregs[saved_register[number & 7]]);
}

// The divisor of the div or idiv at the interrupted instruction.
std::optional<std::uint32_t> divisor(const ucontext_t& context, checked_read read) noexcept {
  const auto eip = static_cast<std::uintptr_t>(context.uc_mcontext.gregs[REG_EIP]);
  std::array<unsigned char, x86::max_instruction_length> code;
  const std::size_t length = read(eip, code.data(), code.size());
  const std::optional<x86::divisor_operand> operand =
      x86::decode_divisor(std::span(code).first(length), x86::code_size::bits32);
  if (!operand || operand->width > 4) {
    return std::nullopt;
  }
  const std::uint32_t mask =
      operand->width == 4 ? ~std::uint32_t{0} : (std::uint32_t{1} << (8 * operand->width)) - 1;
  if (operand->in_register) {
    const std::uint32_t value = register_value(context, operand->register_number);
    return (operand->high_byte ? value >> 8 : value) & mask;
  }
  // The address wraps at 32 bits.
  auto address = static_cast<std::uint32_t>(operand->displacement);
  if (operand->base) {
    address += register_value(context, *operand->base);
  }
  if (operand->index) {
    address += register_value(context, *operand->index) * operand->scale;
  }
  std::uint32_t value = 0;
  if (read(address, &value, operand->width) != operand->width) {
    return std::nullopt;
  }
  return value & mask;
}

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
  const greg_t* registers = context.uc_mcontext.gregs;
  switch (registers[REG_TRAPNO]) {
    case overflow_trap:
      return processor_fault::int_overflow;
    case bound_range_trap:
      return processor_fault::array_bounds_exceeded;
    case general_protection_trap:
      if (is_privileged_instruction_at(static_cast<std::uintptr_t>(registers[REG_EIP]), read)) {
        return processor_fault::priv_instruction;
      }
      break;
    default:
      break;
  }
  return processor_fault::access_violation;
}

// x86 raises the same divide error for a zero divisor and for a quotient
// that does not fit.
processor_fault classify_divide_error(const siginfo_t& /*info*/, const ucontext_t& context,
                                      checked_read read) noexcept {
  const std::optional<std::uint32_t> value = divisor(context, read);
  return value && *value != 0 ? processor_fault::int_overflow : processor_fault::int_divide_by_zero;
}

// x86 reports privileged instructions as #GP, never as SIGILL.
processor_fault classify_illegal_instruction(const siginfo_t& /*info*/,
                                             const ucontext_t& /*context*/,
                                             checked_read /*read*/) noexcept {
  return processor_fault::other;
}

}  // namespace runtime::linux_fault
