#include "runtime/linux/x86_instructions.hpp"

namespace runtime::x86 {
namespace {

// Operand-size, address-size, segment, lock and repeat prefixes, and in
// 64-bit code the REX prefixes.
bool is_prefix(unsigned char byte, code_size size) noexcept {
  switch (byte) {
    case 0x66:
    case 0x67:
    case 0x26:
    case 0x2e:
    case 0x36:
    case 0x3e:
    case 0x64:
    case 0x65:
    case 0xf0:
    case 0xf2:
    case 0xf3:
      return true;
    default:
      return size == code_size::bits64 && (byte & 0xf0) == 0x40;
  }
}

bool is_privileged_two_byte(unsigned char op) noexcept {
  switch (op) {
    case 0x01:  // lgdt, lidt, lmsw, invlpg, ...
    case 0x06:  // clts
    case 0x08:  // invd
    case 0x09:  // wbinvd
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x23:  // mov to or from cr, dr
    case 0x30:  // wrmsr
    case 0x32:  // rdmsr
    case 0x35:  // sysexit
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_privileged_instruction(std::span<const unsigned char> code, code_size size) noexcept {
  std::size_t at = 0;
  while (at < code.size() && at < max_instruction_length && is_prefix(code[at], size)) {
    ++at;
  }
  if (at >= code.size()) {
    return false;
  }
  switch (code[at]) {
    case 0xf4:  // hlt
    case 0xfa:  // cli
    case 0xfb:  // sti
    case 0x6c:
    case 0x6d:
    case 0x6e:
    case 0x6f:  // ins, outs
    case 0xe4:
    case 0xe5:
    case 0xe6:
    case 0xe7:  // in, out (immediate port)
    case 0xec:
    case 0xed:
    case 0xee:
    case 0xef:  // in, out (port in dx)
      return true;
    case 0x0f:
      return at + 1 < code.size() && is_privileged_two_byte(code[at + 1]);
    default:
      return false;
  }
}

std::optional<divisor_operand> decode_divisor(std::span<const unsigned char> code,
                                              code_size size) noexcept {
  divisor_operand operand;
  bool operand_size_prefix = false;
  unsigned rex = 0;
  std::size_t at = 0;
  for (; at < code.size() && at < max_instruction_length && is_prefix(code[at], size); ++at) {
    const unsigned char byte = code[at];
    if (byte == 0x64 || byte == 0x65 || byte == 0x67) {
      return std::nullopt;  // fs or gs base, or another address size
    }
    operand_size_prefix = operand_size_prefix || byte == 0x66;
    // A REX prefix counts only right before the opcode.
    rex = (byte & 0xf0) == 0x40 ? byte : 0;
  }
  const auto next = [&](std::size_t count) { return at + count <= code.size(); };
  if (!next(2) || (code[at] != 0xf6 && code[at] != 0xf7)) {
    return std::nullopt;
  }
  const unsigned modrm = code[at + 1];
  if (((modrm >> 3) & 7) < 6) {
    return std::nullopt;  // test, not, neg, mul, imul
  }
  if (code[at] == 0xf6) {
    operand.width = 1;
  } else if ((rex & 0x08) != 0) {
    operand.width = 8;
  } else if (operand_size_prefix) {
    operand.width = 2;
  }
  at += 2;
  const unsigned mod = modrm >> 6;
  const unsigned rm = modrm & 7;
  const unsigned rex_b = (rex & 0x01) != 0 ? 8 : 0;
  if (mod == 3) {
    operand.in_register = true;
    operand.register_number = rm + rex_b;
    if (operand.width == 1 && rex == 0 && rm >= 4) {
      operand.register_number = rm - 4;
      operand.high_byte = true;
    }
  } else if (rm == 4) {
    if (!next(1)) {
      return std::nullopt;
    }
    const unsigned sib = code[at++];
    operand.scale = 1u << (sib >> 6);
    const unsigned index = ((sib >> 3) & 7) + ((rex & 0x02) != 0 ? 8 : 0);
    if (index != 4) {
      operand.index = index;
    }
    if ((sib & 7) != 5 || mod != 0) {
      operand.base = (sib & 7) + rex_b;
    }
  } else if (rm == 5 && mod == 0) {
    // 32-bit code has an absolute address here.
    operand.rip_relative = size == code_size::bits64;
  } else {
    operand.base = rm + rex_b;
  }
  // A displacement of 32 bits also where there is no base register.
  const std::size_t displacement_size =
      mod == 1                                                            ? 1
      : (mod == 2 || (mod == 0 && !operand.in_register && !operand.base)) ? 4
                                                                          : 0;
  if (!next(displacement_size)) {
    return std::nullopt;
  }
  if (displacement_size == 1) {
    // A signed byte.
    operand.displacement = code[at] < 0x80 ? code[at] : std::int64_t{code[at]} - 0x100;
  } else if (displacement_size == 4) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      bits |= std::uint32_t{code[at + i]} << (8 * i);
    }
    operand.displacement = static_cast<std::int32_t>(bits);
  }
  operand.length = at + displacement_size;
  return operand;
}

}  // namespace runtime::x86
