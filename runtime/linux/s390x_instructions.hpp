// Decoding of the few s390x instructions that the fault conversion must
// tell apart, from their bytes (big-endian, 2, 4 or 6 bytes long).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace runtime::s390x {

// The longest instruction.
inline constexpr std::size_t max_instruction_length = 6;

// The storage operand of a load, store or storage-immediate instruction:
// the address is base + index + displacement (a register number of 0 adds
// nothing), or, for a relative-long one, the instruction's own address plus
// the displacement.
struct storage_operand {
  unsigned base = 0;
  unsigned index = 0;
  std::int64_t displacement = 0;
  bool relative = false;
};

// The first storage operand of the instruction that `code` starts, for the
// formats that compiled code reads and writes memory through (RX, RXY, SI,
// SIY, SIL and the relative-long loads and stores); nothing for another
// instruction, or bytes that end too soon.
std::optional<storage_operand> decode_storage_operand(std::span<const unsigned char> code) noexcept;

// Whether the instruction that `code` starts may run only in the
// supervisor state (lpsw, ssm, ptlb, lctl, ...), so that its fault is a
// privileged instruction rather than an illegal one.
bool is_privileged_instruction(std::span<const unsigned char> code) noexcept;

}  // namespace runtime::s390x
