// Decoding of the few MIPS instructions that the fault conversion must tell
// apart, from their instruction word: the privileged ones, and the branches
// and jumps, after which the instruction in the delay slot runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace runtime::mipsel {

// Every instruction is a 32-bit word, stored little-endian.
inline constexpr std::size_t instruction_length = 4;

// The word that the first four bytes of `code` hold.
std::uint32_t instruction_word(std::span<const unsigned char, instruction_length> code) noexcept;

// Whether `word` is a branch or a jump, whose delay slot (the next word) runs
// before it takes effect. The processor reports a fault in a delay slot at
// the branch's address.
bool has_delay_slot(std::uint32_t word) noexcept;

// Whether `word` may run only in kernel mode: a coprocessor 0 instruction
// (mfc0, mtc0, eret, wait, the TLB's) or cache, whose fault in user mode the
// kernel reports as an illegal instruction.
bool is_privileged_instruction(std::uint32_t word) noexcept;

}  // namespace runtime::mipsel
