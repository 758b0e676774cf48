// The decoding that the MIPS processors' decoders share: MIPS32 and MIPS64
// encode their branches, jumps and privileged instructions alike, little-
// endian on both of Debian's. Each processor's decoder
// (runtime/linux/PROCESSOR_instructions.hpp, which says what each function
// tells) answers with these.
#pragma once

#include <cstdint>
#include <span>

namespace runtime::mips_family_instructions {

// The major opcode (bits 31..26), and the fields that tell apart the
// instructions of one opcode.
constexpr unsigned opcode(std::uint32_t word) noexcept { return word >> 26; }
constexpr unsigned rs(std::uint32_t word) noexcept { return (word >> 21) & 0x1f; }
constexpr unsigned rt(std::uint32_t word) noexcept { return (word >> 16) & 0x1f; }
constexpr unsigned funct(std::uint32_t word) noexcept { return word & 0x3f; }

inline constexpr unsigned special = 0x00;
inline constexpr unsigned regimm = 0x01;
inline constexpr unsigned cop0 = 0x10;
inline constexpr unsigned cop1 = 0x11;
inline constexpr unsigned cop2 = 0x12;
inline constexpr unsigned jalx = 0x1d;
inline constexpr unsigned cache = 0x2f;

// The rs field of a coprocessor's branches (bc1f, bc1t, ... and the MIPS-3D
// bc1any2 and bc1any4).
inline constexpr unsigned coprocessor_branch = 0x08;
inline constexpr unsigned coprocessor_branch_any2 = 0x09;
inline constexpr unsigned coprocessor_branch_any4 = 0x0a;

inline std::uint32_t instruction_word(std::span<const unsigned char, 4> code) noexcept {
  return std::uint32_t{code[0]} | std::uint32_t{code[1]} << 8 | std::uint32_t{code[2]} << 16 |
         std::uint32_t{code[3]} << 24;
}

inline bool has_delay_slot(std::uint32_t word) noexcept {
  switch (opcode(word)) {
    case special:
      return funct(word) == 0x08 || funct(word) == 0x09;  // jr, jalr
    case regimm:
      // bltz, bgez and their likely and linking forms (0x00 to 0x03, 0x10
      // to 0x13); the traps (0x08 to 0x0e) and synci (0x1f) have none.
      return (rt(word) & 0x0c) == 0;
    case 0x02:  // j
    case 0x03:  // jal
    case 0x04:  // beq
    case 0x05:  // bne
    case 0x06:  // blez
    case 0x07:  // bgtz
    case 0x14:  // beql
    case 0x15:  // bnel
    case 0x16:  // blezl
    case 0x17:  // bgtzl
    case jalx:
      return true;
    case cop1:
      return rs(word) == coprocessor_branch || rs(word) == coprocessor_branch_any2 ||
             rs(word) == coprocessor_branch_any4;
    case cop2:
      return rs(word) == coprocessor_branch;
    default:
      return false;
  }
}

inline bool is_privileged_instruction(std::uint32_t word) noexcept {
  return opcode(word) == cop0 || opcode(word) == cache;
}

}  // namespace runtime::mips_family_instructions
