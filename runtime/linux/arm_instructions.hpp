// Decoding of the few 32-bit arm instructions (A32 and T32) that the fault
// conversion must tell apart, from their bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace runtime::arm {

// The longest instruction this looks at: one A32 word, or a T32 one of two
// halfwords; each stored little-endian.
inline constexpr std::size_t instruction_length = 4;

// The word of the instruction that `code` starts: for Thumb code
// (`thumb`), its first halfword in the high half, as the architecture
// writes a T32 encoding; a 16-bit Thumb instruction then has its halfword
// there and zeros below.
std::uint32_t instruction_word(std::span<const unsigned char, instruction_length> code,
                               bool thumb) noexcept;

// Whether `word` reaches a system control register (coprocessor 15) that
// user code may not (mrc p15, 0, r0, c1, c0, 0 reads SCTLR), so that its
// undefined-instruction fault is a privileged instruction rather than an
// illegal one. The barriers of c7, the performance monitors of c9, the
// thread registers of c13 and the generic timer of c14, which the kernel
// may open to user code, are not privileged here.
bool is_privileged_instruction(std::uint32_t word, bool thumb) noexcept;

}  // namespace runtime::arm
