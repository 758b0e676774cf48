/*
 * Holds the AArch64 decoder to a table of instruction words, each marked as privileged or not, and
 * checks separately how four bytes of code become such a word. The two parts meet in one value:
 * the word assembled from bytes in the last test is also the first row of the table.
 */
#include "runtime/linux/aarch64_instructions.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "tests/runtime/linux/instruction_cases.hpp"

namespace {

using test_support::instruction_case;

class Aarch64PrivilegedInstructionTest : public testing::TestWithParam<instruction_case> {};

// In the rows that start with 0xd5, bits 20-19 are op0 and bits 18-16 are op1. Where op0 is not 0,
// the privileged rows are those with an op1 other than 3: 0xd5381000 has op0 3 and op1 0, while
// 0xd53bd040 has op0 3 and op1 3 and is open to user code. With op0 0 the answer is false whatever
// op1 is, as for 0xd50041bf with op1 0.
TEST_P(Aarch64PrivilegedInstructionTest, IsToldFromItsWord) {
  EXPECT_EQ(runtime::aarch64::is_privileged_instruction(GetParam().word), GetParam().privileged);
}

// The words as the assembler encodes them.
INSTANTIATE_TEST_SUITE_P(
    Cases, Aarch64PrivilegedInstructionTest,
    testing::Values(
        // Registers of EL1 and above, read and written.
        instruction_case{"mrs_sctlr_el1", 0xd5381000, true},
        instruction_case{"msr_sctlr_el1", 0xd5181000, true},
        instruction_case{"mrs_ttbr0_el1_into_x3", 0xd5382003, true},
        instruction_case{"mrs_currentel", 0xd5384240, true},
        instruction_case{"mrs_spsr_el1", 0xd5384000, true},
        instruction_case{"mrs_sctlr_el2", 0xd53c1000, true},
        instruction_case{"mrs_scr_el3", 0xd53e1100, true},
        // Debug registers (op0 2).
        instruction_case{"mrs_mdscr_el1", 0xd5300240, true},
        instruction_case{"msr_oslar_el1", 0xd5101080, true},
        instruction_case{"mrs_mdccsr_el0", 0xd5330100, false},
        // System instructions of the kernel, and those of user code.
        instruction_case{"tlbi_vmalle1", 0xd508871f, true},
        instruction_case{"at_s1e1r", 0xd5087800, true},
        instruction_case{"dc_ivac", 0xd5087620, true},
        instruction_case{"sysl_op1_0", 0xd5287520, true},
        instruction_case{"dc_zva", 0xd50b7420, false},
        instruction_case{"ic_ivau", 0xd50b7520, false},
        instruction_case{"sysl_op1_3", 0xd52b7520, false},
        // Registers of EL0.
        instruction_case{"mrs_tpidr_el0", 0xd53bd040, false},
        instruction_case{"msr_tpidr_el0", 0xd51bd040, false},
        instruction_case{"mrs_nzcv", 0xd53b4200, false},
        instruction_case{"msr_fpsr_xzr", 0xd51b443f, false},
        instruction_case{"mrs_cntvct_el0", 0xd53be040, false},
        instruction_case{"mrs_daif", 0xd53b4220, false},
        // op0 0: hints, barriers and PSTATE writes, where op1 tells nothing.
        instruction_case{"nop", 0xd503201f, false}, instruction_case{"isb", 0xd5033fdf, false},
        instruction_case{"cfinv", 0xd500401f, false},
        instruction_case{"msr_spsel_imm", 0xd50041bf, false},
        // Outside the system class.
        instruction_case{"udf_0", 0x00000000, false}, instruction_case{"brk_0", 0xd4200000, false},
        instruction_case{"svc_0", 0xd4000001, false}, instruction_case{"hvc_0", 0xd4000002, false},
        instruction_case{"ldr", 0xf9400020, false},
        instruction_case{"all_ones", 0xffffffff, false}),
    test_support::instruction_case_name);

TEST(Aarch64InstructionWord, IsLittleEndian) {
  // Lowest address first: 0xd5 is the last byte and becomes the top one. Read the other way round,
  // the bytes would give 0x001038d5.
  const std::array<unsigned char, 4> mrs_sctlr_el1{0x00, 0x10, 0x38, 0xd5};
  EXPECT_EQ(runtime::aarch64::instruction_word(mrs_sctlr_el1), 0xd5381000u);
}

}  // namespace
