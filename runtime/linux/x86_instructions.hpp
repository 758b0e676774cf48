// Decoding of the few x86 instructions that the fault conversion must tell
// apart, from their bytes, in 32-bit or 64-bit code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace runtime::x86 {

// The longest x86 instruction.
inline constexpr std::size_t max_instruction_length = 15;

// The code the bytes are: 64-bit code has REX prefixes (40..4F, which are
// inc and dec in 32-bit code) and RIP-relative operands (an absolute
// address in 32-bit code).
enum class code_size { bits32, bits64 };

// Whether the instruction that starts at `code` may run only in kernel mode
// (hlt, cli, sti, in, out, ins, outs, and the 0F system instructions such as
// lgdt, mov to a control register, wrmsr), so that its general-protection
// fault is a privileged instruction rather than a bad memory access.
// Prefixes are skipped. False when `code` ends before the opcode does.
bool is_privileged_instruction(std::span<const unsigned char> code, code_size size) noexcept;

// Where the divisor of a div or idiv instruction is: a register, or memory
// at base + index * scale + displacement, plus the address of the next
// instruction for a RIP-relative operand.
struct divisor_operand {
  unsigned width = 4;  // bytes: 1, 2, 4 or 8
  bool in_register = false;
  // Register numbers as the instruction encodes them: 0 rax, 1 rcx, 2 rdx,
  // 3 rbx, 4 rsp, 5 rbp, 6 rsi, 7 rdi, 8..15 r8..r15 (eax..edi in 32-bit
  // code).
  unsigned register_number = 0;
  bool high_byte = false;  // ah, ch, dh or bh: bits 8..15 of register_number
  std::optional<unsigned> base;
  std::optional<unsigned> index;
  unsigned scale = 1;
  std::int64_t displacement = 0;
  bool rip_relative = false;
  std::size_t length = 0;  // of the whole instruction
};

// The divisor of the div or idiv (F6 /6, F6 /7, F7 /6, F7 /7) that starts at
// `code`; nothing for another instruction, for bytes that end too soon, and
// for an operand whose address this cannot work out (an fs or gs base, or
// an address-size override).
std::optional<divisor_operand> decode_divisor(std::span<const unsigned char> code,
                                              code_size size) noexcept;

}  // namespace runtime::x86
