/*
 * Hands each call on to the decoding that the MIPS processors share; the two tests take the word
 * that instruction_word puts together from the code's four bytes.
 */
#include "runtime/linux/mips64el_instructions.hpp"

#include "runtime/linux/mips_family_instructions.hpp"

namespace runtime::mips64el {

std::uint32_t instruction_word(std::span<const unsigned char, instruction_length> code) noexcept {
  return mips_family_instructions::instruction_word(code);
}

bool has_delay_slot(std::uint32_t word) noexcept {
  return mips_family_instructions::has_delay_slot(word);
}

bool is_privileged_instruction(std::uint32_t word) noexcept {
  return mips_family_instructions::is_privileged_instruction(word);
}

}  // namespace runtime::mips64el
