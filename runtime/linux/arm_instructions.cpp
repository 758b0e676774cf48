#include "runtime/linux/arm_instructions.hpp"

namespace runtime::arm {
namespace {

constexpr unsigned coprocessor(std::uint32_t word) noexcept { return (word >> 8) & 0xf; }
constexpr unsigned crn(std::uint32_t word) noexcept { return (word >> 16) & 0xf; }
constexpr unsigned crm(std::uint32_t word) noexcept { return word & 0xf; }

constexpr unsigned system_control = 15;

// mrc and mcr: bits 27..24 are 1110 and bit 4 is 1; mrrc and mcrr: bits
// 27..21 are 1100010. The same bits in A32 and in T32's first encoding.
constexpr bool is_register_transfer(std::uint32_t word) noexcept {
  return (word & 0x0f000010) == 0x0e000010;
}
constexpr bool is_two_register_transfer(std::uint32_t word) noexcept {
  return (word & 0x0fe00000) == 0x0c400000;
}

constexpr bool user_may_reach(unsigned primary) noexcept {
  return primary == 7 || primary == 9 || primary == 13 || primary == 14;
}

}  // namespace

std::uint32_t instruction_word(std::span<const unsigned char, instruction_length> code,
                               bool thumb) noexcept {
  const auto halfword = [&](std::size_t at) {
    return static_cast<std::uint32_t>(code[at] | code[at + 1] << 8);
  };
  if (thumb) {
    const std::uint32_t first = halfword(0);
    // Only first halfwords of 111xx with xx not 00 start a 32-bit encoding.
    const bool wide = (first >> 11) >= 0x1d;
    return first << 16 | (wide ? halfword(2) : 0);
  }
  return halfword(0) | halfword(2) << 16;
}

bool is_privileged_instruction(std::uint32_t word, bool thumb) noexcept {
  // T32 coprocessor instructions start with 1110 (the others, 1111, are
  // not for coprocessor 15); A32's condition 1111 is the unconditional
  // space, which has none either.
  if (thumb ? (word >> 28) != 0xe : (word >> 28) == 0xf) {
    return false;
  }
  if (coprocessor(word) != system_control) {
    return false;
  }
  if (is_register_transfer(word)) {
    return !user_may_reach(crn(word));
  }
  if (is_two_register_transfer(word)) {
    return !user_may_reach(crm(word));
  }
  return false;
}

}  // namespace runtime::arm
