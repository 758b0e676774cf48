#include "runtime/linux/riscv64_instructions.hpp"

namespace runtime::riscv64 {
namespace {

// The SYSTEM major opcode; funct3 (bits 14..12) is 0 for ecall, ebreak and
// the privileged instructions, 1..3 and 5..7 for the CSR accesses.
constexpr std::uint32_t system_opcode = 0x73;
constexpr std::uint32_t ecall = 0x00000073;
constexpr std::uint32_t ebreak = 0x00100073;

constexpr unsigned funct3(std::uint32_t word) noexcept { return (word >> 12) & 0x7; }

// Bits 9..8 of a CSR's number (bits 29..28 of the word) name the lowest
// privilege mode that may reach it: 0 for user mode.
constexpr unsigned csr_privilege(std::uint32_t word) noexcept { return (word >> 28) & 0x3; }

}  // namespace

std::uint32_t instruction_word(std::span<const unsigned char, instruction_length> code) noexcept {
  return std::uint32_t{code[0]} | std::uint32_t{code[1]} << 8 | std::uint32_t{code[2]} << 16 |
         std::uint32_t{code[3]} << 24;
}

bool is_privileged_instruction(std::uint32_t word) noexcept {
  if ((word & 0x7f) != system_opcode) {
    return false;
  }
  switch (funct3(word)) {
    case 0:
      return word != ecall && word != ebreak;
    case 4:
      return false;  // the hypervisor's loads and stores, which a control bit opens
    default:
      return csr_privilege(word) != 0;
  }
}

}  // namespace runtime::riscv64
