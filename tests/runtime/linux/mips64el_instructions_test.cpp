/*
 * Runs the MIPS64 little-endian decoder through the two case lists shared with the 32-bit one, for
 * privileged words and for words followed by a delay slot. Only the byte order test has data of
 * its own.
 */
#include "runtime/linux/mips64el_instructions.hpp"

#include <gtest/gtest.h>

#include <array>

#include "tests/runtime/linux/mips_family_instruction_cases.hpp"

namespace {

using test_support::instruction_case;
using test_support::mips_family::delay_slot_case;

class Mips64elPrivilegedInstructionTest : public testing::TestWithParam<instruction_case> {};

TEST_P(Mips64elPrivilegedInstructionTest, IsToldFromItsWord) {
  EXPECT_EQ(runtime::mips64el::is_privileged_instruction(GetParam().word), GetParam().privileged);
}

INSTANTIATE_TEST_SUITE_P(Cases, Mips64elPrivilegedInstructionTest,
                         test_support::mips_family::privileged_cases,
                         test_support::instruction_case_name);

class Mips64elDelaySlotTest : public testing::TestWithParam<delay_slot_case> {};

TEST_P(Mips64elDelaySlotTest, IsToldFromItsWord) {
  EXPECT_EQ(runtime::mips64el::has_delay_slot(GetParam().word), GetParam().delay_slot);
}

INSTANTIATE_TEST_SUITE_P(Cases, Mips64elDelaySlotTest, test_support::mips_family::delay_slot_cases,
                         test_support::mips_family::delay_slot_case_name);

TEST(Mips64elInstructionWord, IsLittleEndian) {
  // The byte at the highest address, 0x40, becomes the top one. The result is the word of
  // mfc0_t0_status in the shared list; the opposite order would give 0x00600c40.
  const std::array<unsigned char, 4> code{0x00, 0x60, 0x0c, 0x40};
  EXPECT_EQ(runtime::mips64el::instruction_word(code), 0x400c6000u);
}

}  // namespace
