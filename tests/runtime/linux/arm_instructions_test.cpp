/*
 * Checks the 32-bit ARM decoder for both instruction sets, A32 and Thumb. One table asks whether a
 * given word is privileged, the other how four bytes of code are put together into such a word.
 * Both carry a Thumb flag, because the bytes alone do not tell which set they belong to.
 */
#include "runtime/linux/arm_instructions.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

namespace {

struct instruction_case {
  const char* name;
  // A 16-bit Thumb instruction sits in the upper half with zeros below, as in 0xbf000000 for a
  // nop.
  std::uint32_t word;
  bool thumb;
  bool privileged;
};

void PrintTo(const instruction_case& c, std::ostream* out) { *out << c.name; }

class ArmPrivilegedInstructionTest : public testing::TestWithParam<instruction_case> {};

TEST_P(ArmPrivilegedInstructionTest, IsToldFromItsWord) {
  EXPECT_EQ(runtime::arm::is_privileged_instruction(GetParam().word, GetParam().thumb),
            GetParam().privileged);
}

// The words as the assembler encodes them (T32: first halfword high).
INSTANTIATE_TEST_SUITE_P(
    Cases, ArmPrivilegedInstructionTest,
    testing::Values(
        // System control registers, read and written, in both instruction sets.
        instruction_case{"mrc_sctlr", 0xee110f10, false, true},
        instruction_case{"mcr_sctlr", 0xee010f10, false, true},
        instruction_case{"mrc_midr", 0xee100f10, false, true},
        instruction_case{"mrc_sctlr_if_equal", 0x0e110f10, false, true},
        instruction_case{"thumb_mrc_sctlr", 0xee110f10, true, true},
        instruction_case{"thumb_mcr_sctlr", 0xee010f10, true, true},
        instruction_case{"thumb_mrc_midr_into_r3", 0xee103f10, true, true},
        // What user code may reach: the thread register, a barrier, the
        // generic timer's counter.
        instruction_case{"mrc_tpidruro", 0xee1d0f70, false, false},
        instruction_case{"mcr_data_memory_barrier", 0xee070fba, false, false},
        instruction_case{"mrrc_counter", 0xec510f1e, false, false},
        instruction_case{"thumb_mrc_tpidruro", 0xee1d0f70, true, false},
        // Other instructions.
        instruction_case{"udf", 0xe7f000f0, false, false},
        instruction_case{"svc", 0xef000000, false, false},
        instruction_case{"thumb_udf", 0xde000000, true, false},
        instruction_case{"thumb_udf_wide", 0xf7f0a000, true, false},
        instruction_case{"thumb_nop", 0xbf000000, true, false}),
    [](const testing::TestParamInfo<instruction_case>& info) {
      return std::string(info.param.name);
    });

struct word_case {
  const char* name;
  // In memory order, and four bytes even when the instruction is only two long.
  std::array<unsigned char, 4> code;
  bool thumb;
  std::uint32_t word;
};

void PrintTo(const word_case& c, std::ostream* out) { *out << c.name; }

class ArmInstructionWordTest : public testing::TestWithParam<word_case> {};

TEST_P(ArmInstructionWordTest, IsReadFromItsHalfwords) {
  EXPECT_EQ(runtime::arm::instruction_word(GetParam().code, GetParam().thumb), GetParam().word);
}

// The same word comes from two byte orders. A32 is one little-endian word, so 10 0f 11 ee gives
// 0xee110f10. Thumb is two little-endian halfwords, the first one high: 11 ee gives 0xee11 and 10
// 0f gives 0x0f10. In the last row 0xde00 does not begin with the bits 11101, 11110 or 11111 that
// mark a 32-bit Thumb instruction, so the two bytes after it must not show up in the word.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArmInstructionWordTest,
    testing::Values(word_case{"a32", {0x10, 0x0f, 0x11, 0xee}, false, 0xee110f10},
                    word_case{"t32", {0x11, 0xee, 0x10, 0x0f}, true, 0xee110f10},
                    // A 16-bit instruction: the next halfword is not its own.
                    word_case{"t16", {0x00, 0xde, 0x11, 0xee}, true, 0xde000000}),
    [](const testing::TestParamInfo<word_case>& info) { return std::string(info.param.name); });

}  // namespace
