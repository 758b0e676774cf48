#include "runtime/linux/aarch64_instructions.hpp"

namespace runtime::aarch64 {
namespace {

// The system instruction class: bits 31..22 are 1101010100, then L (21),
// op0 (20..19), op1 (18..16), CRn, CRm, op2 and Rt. op0 is 0 for the hints,
// barriers and PSTATE writes, 1 for sys and sysl (dc, ic, at, tlbi), 2 and 3
// for mrs and msr of a register.
constexpr std::uint32_t system_class_mask = 0xffc00000;
constexpr std::uint32_t system_class = 0xd5000000;

constexpr unsigned op0(std::uint32_t word) noexcept { return (word >> 19) & 0x3; }
constexpr unsigned op1(std::uint32_t word) noexcept { return (word >> 16) & 0x7; }

// For op0 of 1 to 3, op1 names the lowest exception level that may use the
// register or instruction; 3 is the one for EL0.
constexpr unsigned op1_of_el0 = 3;

}  // namespace

std::uint32_t instruction_word(std::span<const unsigned char, instruction_length> code) noexcept {
  return std::uint32_t{code[0]} | std::uint32_t{code[1]} << 8 | std::uint32_t{code[2]} << 16 |
         std::uint32_t{code[3]} << 24;
}

bool is_privileged_instruction(std::uint32_t word) noexcept {
  return (word & system_class_mask) == system_class && op0(word) != 0 && op1(word) != op1_of_el0;
}

}  // namespace runtime::aarch64
