/*
 * Puts the 32-bit little-endian MIPS decoder to the same two case lists as the 64-bit one, then
 * checks the byte order of an instruction word. The lists hold 64-bit instructions too, so this
 * decoder must also call dmfc0 privileged and find no delay slot after daddu.
 */
#include "runtime/linux/mipsel_instructions.hpp"

#include <gtest/gtest.h>

#include <array>

#include "tests/runtime/linux/mips_family_instruction_cases.hpp"

namespace {

using test_support::instruction_case;
using test_support::mips_family::delay_slot_case;

class MipselPrivilegedInstructionTest : public testing::TestWithParam<instruction_case> {};

TEST_P(MipselPrivilegedInstructionTest, IsToldFromItsWord) {
  EXPECT_EQ(runtime::mipsel::is_privileged_instruction(GetParam().word), GetParam().privileged);
}

INSTANTIATE_TEST_SUITE_P(Cases, MipselPrivilegedInstructionTest,
                         test_support::mips_family::privileged_cases,
                         test_support::instruction_case_name);

class MipselDelaySlotTest : public testing::TestWithParam<delay_slot_case> {};

TEST_P(MipselDelaySlotTest, IsToldFromItsWord) {
  EXPECT_EQ(runtime::mipsel::has_delay_slot(GetParam().word), GetParam().delay_slot);
}

INSTANTIATE_TEST_SUITE_P(Cases, MipselDelaySlotTest, test_support::mips_family::delay_slot_cases,
                         test_support::mips_family::delay_slot_case_name);

TEST(MipselInstructionWord, IsLittleEndian) {
  // In memory order, lowest address first: 0x40 stands last and ends up in bits 31 to 24.
  const std::array<unsigned char, 4> code{0x00, 0x60, 0x0c, 0x40};
  EXPECT_EQ(runtime::mipsel::instruction_word(code), 0x400c6000u);
}

}  // namespace
