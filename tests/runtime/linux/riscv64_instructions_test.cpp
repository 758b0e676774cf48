/*
 * Runs single RISC-V instruction words through the check for privileged instructions, one table
 * row per word, and separately checks how such a word is put together from its bytes in memory.
 * The row type and the function that names the rows are shared test support.
 */
#include "runtime/linux/riscv64_instructions.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "tests/runtime/linux/instruction_cases.hpp"

namespace {

using test_support::instruction_case;

class Riscv64PrivilegedInstructionTest : public testing::TestWithParam<instruction_case> {};

// For a CSR access, bits 9 and 8 of the CSR number in the word's top twelve bits give the lowest
// privilege level that may use it. 0x100022f3 holds CSR 0x100, level 1, so it is privileged;
// 0xc0002573 holds 0xc00, level 0, so it is not.
TEST_P(Riscv64PrivilegedInstructionTest, IsToldFromItsWord) {
  EXPECT_EQ(runtime::riscv64::is_privileged_instruction(GetParam().word), GetParam().privileged);
}

// The words as the assembler encodes them.
INSTANTIATE_TEST_SUITE_P(
    Cases, Riscv64PrivilegedInstructionTest,
    testing::Values(
        // Supervisor, hypervisor and machine CSRs, read and written.
        instruction_case{"csrr_t0_sstatus", 0x100022f3, true},
        instruction_case{"csrw_satp", 0x18051073, true},
        instruction_case{"csrr_hstatus", 0x60002573, true},
        instruction_case{"csrr_mstatus", 0x30002573, true},
        // The privileged instructions.
        instruction_case{"sret", 0x10200073, true}, instruction_case{"mret", 0x30200073, true},
        instruction_case{"wfi", 0x10500073, true}, instruction_case{"sfence_vma", 0x12000073, true},
        // User CSRs, the kernel's calls and breakpoints, and others.
        instruction_case{"csrr_cycle", 0xc0002573, false},
        instruction_case{"csrr_time", 0xc0102573, false},
        instruction_case{"frflags", 0x00102573, false},
        instruction_case{"csrr_fcsr", 0x00302573, false},
        instruction_case{"csrr_vstart", 0x00802573, false},
        instruction_case{"unimp", 0xc0001073, false}, instruction_case{"ecall", 0x00000073, false},
        instruction_case{"ebreak", 0x00100073, false}, instruction_case{"addi", 0x00150513, false},
        instruction_case{"zero", 0x00000000, false}),
    test_support::instruction_case_name);

TEST(Riscv64InstructionWord, IsLittleEndian) {
  const std::array<unsigned char, 4> code{0xf3, 0x22, 0x00, 0x10};
  // The first byte is the lowest: 0xf3, 0x22 << 8, 0x00 << 16 and 0x10 << 24 add up to 0x100022f3.
  EXPECT_EQ(runtime::riscv64::instruction_word(code), 0x100022f3u);
}

}  // namespace
