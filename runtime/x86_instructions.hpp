// Decoding of the few x86 instructions that the fault conversion must tell
// apart, from their bytes; the same for 32-bit and 64-bit code.
#pragma once

#include <cstddef>
#include <span>

namespace runtime::x86 {

// The longest x86 instruction.
inline constexpr std::size_t max_instruction_length = 15;

// Whether the instruction that starts at `code` may run only in kernel mode
// (hlt, cli, sti, in, out, ins, outs, and the 0F system instructions such as
// lgdt, mov to a control register, wrmsr), so that its general-protection
// fault is a privileged instruction rather than a bad memory access.
// Prefixes are skipped. False when `code` ends before the opcode does.
bool is_privileged_instruction(std::span<const unsigned char> code) noexcept;

}  // namespace runtime::x86
