// Decoding of the few RISC-V instructions that the fault conversion must
// tell apart, from their instruction word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace runtime::riscv64 {

// The longest instruction this looks at: a 32-bit word (the compressed
// ones, of 16 bits, reach no privileged state), stored little-endian.
inline constexpr std::size_t instruction_length = 4;

// The word that the first four bytes of `code` hold.
std::uint32_t instruction_word(std::span<const unsigned char, instruction_length> code) noexcept;

// Whether `word` is a system instruction that only a more privileged mode
// may run: an access to a supervisor, hypervisor or machine CSR (csrr a0,
// sstatus), or sret, mret, wfi and the fences of the address translation,
// so that its illegal-instruction fault is a privileged instruction. Told by
// the encoding alone: a user CSR that the kernel keeps from user code (the
// counters) is not privileged here.
bool is_privileged_instruction(std::uint32_t word) noexcept;

}  // namespace runtime::riscv64
