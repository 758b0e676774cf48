#include "runtime/linux/s390x_instructions.hpp"

namespace runtime::s390x {
namespace {

// An instruction's length from the two high bits of its first byte.
constexpr std::size_t length_of(unsigned char first) noexcept {
  return first < 0x40 ? 2 : first < 0xc0 ? 4 : 6;
}

constexpr unsigned high(unsigned char byte) noexcept { return byte >> 4; }
constexpr unsigned low(unsigned char byte) noexcept { return byte & 0xf; }

std::int64_t displacement12(std::span<const unsigned char> code, std::size_t at) noexcept {
  return (std::int64_t{low(code[at])} << 8) | code[at + 1];
}

// A 20-bit signed displacement: DL in bits 20..31, DH in bits 32..39.
std::int64_t displacement20(std::span<const unsigned char> code) noexcept {
  const std::int64_t unsigned_value = (std::int64_t{code[4]} << 12) | displacement12(code, 2);
  return unsigned_value >= (std::int64_t{1} << 19) ? unsigned_value - (std::int64_t{1} << 20)
                                                   : unsigned_value;
}

// The relative-long loads and stores (C4x, second nibble): lrl, lgrl,
// strl, stgrl and the halfword and sign-extending variants.
constexpr bool is_relative_long_access(unsigned op2) noexcept {
  return op2 != 0x0 && op2 != 0x1 && op2 != 0x3 && op2 != 0x9 && op2 != 0xa;
}

// SIY instructions (EB, second opcode byte): tmy, mviy, niy, cliy, oiy, xiy.
constexpr bool is_siy(unsigned char op2) noexcept { return op2 >= 0x51 && op2 <= 0x57; }

// SI instructions: tm, mvi, ni, cli, oi, xi.
constexpr bool is_si(unsigned char op) noexcept { return op >= 0x91 && op <= 0x97 && op != 0x93; }

// RXY loads and stores (E3, last byte), all of which take an address.
constexpr bool is_rxy(unsigned char first) noexcept { return first == 0xe3 || first == 0xed; }

// The B2xx control instructions that only the supervisor runs: stidp, sck,
// sckc, stckc, spt, stpt, ptlb, spx, stpx, stap, ipte, iske, sske, the
// channel instructions and lpswe. Those that user code runs (stck, ipm,
// the floating-point ones) and the semi-privileged ones are not among them.
constexpr bool is_privileged_b2(unsigned char op2) noexcept {
  switch (op2) {
    case 0x02:
    case 0x04:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0d:
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x21:
    case 0x29:
    case 0x2b:
    case 0xb2:
      return true;
    default:
      return op2 >= 0x30 && op2 <= 0x3f;
  }
}

}  // namespace

std::optional<storage_operand> decode_storage_operand(
    std::span<const unsigned char> code) noexcept {
  if (code.empty() || code.size() < length_of(code[0])) {
    return std::nullopt;
  }
  const unsigned char op = code[0];
  storage_operand operand;
  if (op >= 0x40 && op <= 0x7f) {
    // RX: op R1 X2 B2 D2.
    operand.index = low(code[1]);
    operand.base = high(code[2]);
    operand.displacement = displacement12(code, 2);
    return operand;
  }
  if (is_si(op)) {
    // SI: op I2 B1 D1.
    operand.base = high(code[2]);
    operand.displacement = displacement12(code, 2);
    return operand;
  }
  if (is_rxy(op)) {
    // RXY: op R1 X2 B2 DL2 DH2 op.
    operand.index = low(code[1]);
    operand.base = high(code[2]);
    operand.displacement = displacement20(code);
    return operand;
  }
  if (op == 0xeb && is_siy(code[5])) {
    // SIY: op I2 B1 DL1 DH1 op.
    operand.base = high(code[2]);
    operand.displacement = displacement20(code);
    return operand;
  }
  if (op == 0xe5) {
    // SIL: op op B1 D1 I2.
    operand.base = high(code[2]);
    operand.displacement = displacement12(code, 2);
    return operand;
  }
  if (op == 0xc4 && is_relative_long_access(low(code[1]))) {
    // RIL-b: op R1 op I2, I2 a signed count of halfwords.
    const std::uint32_t halfwords = (std::uint32_t{code[2]} << 24) |
                                    (std::uint32_t{code[3]} << 16) | (std::uint32_t{code[4]} << 8) |
                                    code[5];
    operand.displacement = std::int64_t{static_cast<std::int32_t>(halfwords)} * 2;
    operand.relative = true;
    return operand;
  }
  return std::nullopt;
}

bool is_privileged_instruction(std::span<const unsigned char> code) noexcept {
  if (code.size() < 2) {
    return false;
  }
  switch (code[0]) {
    case 0x80:  // ssm
    case 0x82:  // lpsw
    case 0x83:  // diagnose
    case 0xac:  // stnsm
    case 0xad:  // stosm
    case 0xb1:  // lra
    case 0xb6:  // stctl
    case 0xb7:  // lctl
      return true;
    case 0xb2:
      return is_privileged_b2(code[1]);
    case 0xe5:
      // lasp, tprot, mvcsk, mvcdk.
      return code[1] == 0x00 || code[1] == 0x0e || code[1] == 0x0f;
    default:
      return false;
  }
}

}  // namespace runtime::s390x
