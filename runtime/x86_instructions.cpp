#include "runtime/x86_instructions.hpp"

namespace runtime::x86 {
namespace {

// Operand-size, address-size, segment, lock and repeat prefixes, and in
// 64-bit code the REX prefixes (40..4F, inc and dec in 32-bit code, which
// fault neither way).
bool is_prefix(unsigned char byte) noexcept {
  switch (byte) {
    case 0x66: case 0x67:
    case 0x26: case 0x2e: case 0x36: case 0x3e: case 0x64: case 0x65:
    case 0xf0: case 0xf2: case 0xf3:
      return true;
    default:
      return (byte & 0xf0) == 0x40;
  }
}

bool is_privileged_two_byte(unsigned char op) noexcept {
  switch (op) {
    case 0x01:  // lgdt, lidt, lmsw, invlpg, ...
    case 0x06:  // clts
    case 0x08:  // invd
    case 0x09:  // wbinvd
    case 0x20: case 0x21: case 0x22: case 0x23:  // mov to or from cr, dr
    case 0x30:  // wrmsr
    case 0x32:  // rdmsr
    case 0x35:  // sysexit
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_privileged_instruction(std::span<const unsigned char> code) noexcept {
  std::size_t at = 0;
  while (at < code.size() && at < max_instruction_length && is_prefix(code[at])) {
    ++at;
  }
  if (at >= code.size()) {
    return false;
  }
  switch (code[at]) {
    case 0xf4:  // hlt
    case 0xfa:  // cli
    case 0xfb:  // sti
    case 0x6c: case 0x6d: case 0x6e: case 0x6f:  // ins, outs
    case 0xe4: case 0xe5: case 0xe6: case 0xe7:  // in, out (immediate port)
    case 0xec: case 0xed: case 0xee: case 0xef:  // in, out (port in dx)
      return true;
    case 0x0f:
      return at + 1 < code.size() && is_privileged_two_byte(code[at + 1]);
    default:
      return false;
  }
}

}  // namespace runtime::x86
