// What the two x86 processor parts of the Linux fault conversion share: the
// return from a handler, the traps that reach the handler as SIGSEGV without
// an address, the divisor of a faulting div or idiv, and the privileged
// instructions, all of which the two modes tell apart the same way. Each
// part gives its word, its saved registers and its code size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "runtime/linux/processor_part.hpp"
#include "runtime/linux/x86_instructions.hpp"

// rt_sigreturn, as the kernel expects to find it when a handler returns,
// defined by each part with RUNTIME_LINUX_X86_SIGACTION_RETURN: the mode's
// call of rt_sigreturn, in the very bytes that debuggers and the unwinder
// recognise as a signal frame's return, so that a backtrace from the handler
// goes on into the interrupted code. gdb looks at the bytes only of code
// whose name it does not know or that has "sigaction" in its name.
extern "C" void runtime_linux_sigaction_return();
#define RUNTIME_LINUX_X86_SIGACTION_RETURN(instructions)  \
  asm(".text\n"                                           \
      ".globl runtime_linux_sigaction_return\n"           \
      ".hidden runtime_linux_sigaction_return\n"          \
      ".type runtime_linux_sigaction_return, @function\n" \
      ".align 16\n"                                       \
      "runtime_linux_sigaction_return:\n\t" instructions  \
      "\n\t.size runtime_linux_sigaction_return, .-runtime_linux_sigaction_return")

namespace runtime::linux_fault::x86_family {

// One mode of the processor: `Word` is its register width; `saved_register`
// maps the instruction set's register numbers to the saved registers.
template <typename Word, std::size_t register_count>
struct mode {
  x86::code_size code;
  std::array<int, register_count> saved_register;
  int instruction_pointer;  // REG_EIP or REG_RIP
};

// Trap numbers of the exceptions that reach the handler as SIGSEGV with
// si_code SI_KERNEL.
inline constexpr greg_t overflow_trap = 4;
inline constexpr greg_t bound_range_trap = 5;
inline constexpr greg_t general_protection_trap = 13;

// Whether the instruction at `address` may run only in kernel mode. An
// execute-only page holds code that the handler cannot read.
inline bool is_privileged_instruction_at(std::uintptr_t address, x86::code_size code,
                                         checked_read read) noexcept {
  std::array<unsigned char, x86::max_instruction_length> bytes;
  const std::size_t length = read(address, bytes.data(), bytes.size());
  return x86::is_privileged_instruction(std::span(bytes).first(length), code);
}

template <typename Word, std::size_t count>
Word register_value(const mode<Word, count>& m, const ucontext_t& context,
                    unsigned number) noexcept {
  return static_cast<Word>(context.uc_mcontext.gregs[m.saved_register[number % count]]);
}

// The divisor of the div or idiv at the interrupted instruction. Addresses
// wrap at the mode's width; only 64-bit code has RIP-relative operands.
template <typename Word, std::size_t count>
std::optional<Word> divisor(const mode<Word, count>& m, const ucontext_t& context,
                            checked_read read) noexcept {
  const auto ip = static_cast<Word>(context.uc_mcontext.gregs[m.instruction_pointer]);
  std::array<unsigned char, x86::max_instruction_length> bytes;
  const std::size_t length = read(ip, bytes.data(), bytes.size());
  const std::optional<x86::divisor_operand> operand =
      x86::decode_divisor(std::span(bytes).first(length), m.code);
  if (!operand || operand->width > sizeof(Word)) {
    return std::nullopt;
  }
  const Word mask =
      operand->width == sizeof(Word) ? ~Word{0} : (Word{1} << (8 * operand->width)) - 1;
  if (operand->in_register) {
    const Word value = register_value(m, context, operand->register_number);
    return (operand->high_byte ? value >> 8 : value) & mask;
  }
  auto address = static_cast<Word>(operand->displacement);
  if (operand->rip_relative) {
    address += ip + static_cast<Word>(operand->length);
  }
  if (operand->base) {
    address += register_value(m, context, *operand->base);
  }
  if (operand->index) {
    address += register_value(m, context, *operand->index) * operand->scale;
  }
  Word value = 0;
  if (read(static_cast<std::uintptr_t>(address), &value, operand->width) != operand->width) {
    return std::nullopt;
  }
  return value & mask;
}

template <const auto& m>
processor_fault kernel_trap(const siginfo_t& /*info*/, const ucontext_t& context,
                            checked_read read) noexcept {
  const greg_t* registers = context.uc_mcontext.gregs;
  switch (registers[REG_TRAPNO]) {
    case overflow_trap:
      return processor_fault::int_overflow;
    case bound_range_trap:
      return processor_fault::array_bounds_exceeded;
    case general_protection_trap:
      if (is_privileged_instruction_at(
              static_cast<std::uintptr_t>(registers[m.instruction_pointer]), m.code, read)) {
        return processor_fault::priv_instruction;
      }
      break;
    default:
      break;
  }
  // A #GP of a non-canonical address, say: there is no address to test.
  return processor_fault::access_violation;
}

// x86 raises the same divide error for a zero divisor and for a quotient
// that does not fit.
template <const auto& m>
processor_fault divide_error(const siginfo_t& /*info*/, const ucontext_t& context,
                             checked_read read) noexcept {
  const auto value = divisor(m, context, read);
  return value && *value != 0 ? processor_fault::int_overflow : processor_fault::int_divide_by_zero;
}

// The description of a part in mode `m`: the kernel's struct sigaction
// has the restorer field, and the handler returns through the part's own
// code; the kernel reports a privileged instruction as #GP, a kernel trap,
// never as SIGILL.
template <const auto& m>
inline constexpr processor_part part{
    .signal_action = {.restorer_field = true, .restorer = runtime_linux_sigaction_return},
    .kernel_trap = kernel_trap<m>,
    .divide_error = divide_error<m>,
};

}  // namespace runtime::linux_fault::x86_family
