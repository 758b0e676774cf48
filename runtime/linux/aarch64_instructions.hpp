// Decoding of the few A64 instructions that the fault conversion must tell
// apart, from their instruction word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace runtime::aarch64 {

// Every A64 instruction is one 32-bit word, stored little-endian whatever
// the data endianness.
inline constexpr std::size_t instruction_length = 4;

// The word that the first four bytes of `code` hold.
std::uint32_t instruction_word(std::span<const unsigned char, instruction_length> code) noexcept;

// Whether `word` reaches a system register, or is a system instruction, that
// only the kernel or higher may use (mrs x0, sctlr_el1; msr ttbr0_el1, x0;
// tlbi vmalle1), so that its undefined-instruction fault is a privileged
// instruction rather than an illegal one. Told by the encoding alone: an EL0
// register that the kernel keeps from user code by a control bit (the
// counters, daif) is not privileged here.
bool is_privileged_instruction(std::uint32_t word) noexcept;

}  // namespace runtime::aarch64
