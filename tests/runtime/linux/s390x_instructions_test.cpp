/*
 * Checks two readers of s390x machine code: one finds the storage operand an instruction
 * addresses, the other tells whether the instruction is privileged. Both take raw bytes in memory
 * order, and each has its own row type, fixture and table. Operand rows build the expected result
 * with two small helpers, one for base, index and displacement, the other for an address relative
 * to the instruction. Bytes that stop too early are rows of both tables and must give no operand,
 * or not privileged.
 */
#include "runtime/linux/s390x_instructions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using runtime::s390x::storage_operand;

struct operand_case {
  const char* name;
  std::vector<unsigned char> code;
  // Empty where the decoder must find no operand, which is a result of its own and not an operand
  // with zero fields.
  std::optional<storage_operand> operand;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on a failure, in
// place of a dump of the object's bytes.
void PrintTo(const operand_case& c, std::ostream* out) { *out << c.name; }

class S390StorageOperandTest : public testing::TestWithParam<operand_case> {};

TEST_P(S390StorageOperandTest, IsFoundFromTheBytes) {
  const auto decoded = runtime::s390x::decode_storage_operand(GetParam().code);
  const auto& expected = GetParam().operand;
  // Must stop the test on a mismatch: the lines below dereference both optionals.
  ASSERT_EQ(decoded.has_value(), expected.has_value());
  if (!expected) return;
  EXPECT_EQ(decoded->base, expected->base);
  EXPECT_EQ(decoded->index, expected->index);
  EXPECT_EQ(decoded->displacement, expected->displacement);
  EXPECT_EQ(decoded->relative, expected->relative);
}

// An index of 0 stands for no index, as register 0 does in an s390x address. Long displacements
// are 20-bit signed, with the high byte after the low twelve bits: ff f8 ff gives base 15, low
// part 0xff8 and high part 0xff, so 0xffff8, which is -8.
storage_operand at(unsigned base, unsigned index, std::int64_t displacement) {
  return {.base = base, .index = index, .displacement = displacement};
}

// The instruction counts halfwords, while the displacement here is in bytes: a field of 0x80 gives
// 0x100, and 0xfffffffe, which is -2, gives -4.
storage_operand relative(std::int64_t displacement) {
  return {.displacement = displacement, .relative = true};
}

// The bytes as the assembler encodes them.
INSTANTIATE_TEST_SUITE_P(
    Cases, S390StorageOperandTest,
    testing::Values(
        operand_case{"l_rx", {0x58, 0x12, 0x31, 0x01}, at(3, 2, 0x101)},
        operand_case{"st_rx", {0x50, 0x10, 0x20, 0x04}, at(2, 0, 4)},
        operand_case{"lgf_rxy", {0xe3, 0x20, 0x20, 0x00, 0x00, 0x14}, at(2, 0, 0)},
        operand_case{"lg_rxy_negative", {0xe3, 0x14, 0xff, 0xf8, 0xff, 0x04}, at(15, 4, -8)},
        operand_case{"stg_rxy_largest", {0xe3, 0x10, 0x2f, 0xff, 0x7f, 0x24}, at(2, 0, 0x7ffff)},
        operand_case{"mvi_si", {0x92, 0x07, 0x50, 0x03}, at(5, 0, 3)},
        operand_case{"mviy_siy", {0xeb, 0x07, 0x5f, 0xff, 0xff, 0x52}, at(5, 0, -1)},
        operand_case{"mvhi_sil", {0xe5, 0x4c, 0x20, 0x00, 0x00, 0x01}, at(2, 0, 0)},
        operand_case{"lrl", {0xc4, 0x1d, 0x00, 0x00, 0x00, 0x80}, relative(0x100)},
        operand_case{"lgrl_backwards", {0xc4, 0x18, 0xff, 0xff, 0xff, 0xfe}, relative(-4)},
        // No storage operand, or too few bytes.
        operand_case{"lr", {0x18, 0x12}, std::nullopt},
        operand_case{"larl", {0xc0, 0x10, 0x00, 0x00, 0x00, 0x00}, std::nullopt},
        operand_case{"lgf_cut", {0xe3, 0x20, 0x20, 0x00}, std::nullopt},
        operand_case{"empty", {}, std::nullopt}),
    [](const testing::TestParamInfo<operand_case>& info) { return std::string(info.param.name); });

struct privileged_case {
  const char* name;
  std::vector<unsigned char> code;
  bool privileged;
};

void PrintTo(const privileged_case& c, std::ostream* out) { *out << c.name; }

class S390PrivilegedInstructionTest : public testing::TestWithParam<privileged_case> {};

TEST_P(S390PrivilegedInstructionTest, IsToldFromItsBytes) {
  EXPECT_EQ(runtime::s390x::is_privileged_instruction(GetParam().code), GetParam().privileged);
}

// The first byte alone does not decide: ptlb and stck both begin with b2, and the second byte
// tells them apart. With that byte cut off, the answer is not privileged.
INSTANTIATE_TEST_SUITE_P(Cases, S390PrivilegedInstructionTest,
                         testing::Values(privileged_case{"ptlb", {0xb2, 0x0d, 0x00, 0x00}, true},
                                         privileged_case{"ssm", {0x80, 0x00, 0x10, 0x00}, true},
                                         privileged_case{"lpswe", {0xb2, 0xb2, 0x10, 0x00}, true},
                                         privileged_case{"stck", {0xb2, 0x05, 0x10, 0x00}, false},
                                         privileged_case{"lr", {0x18, 0x12}, false},
                                         privileged_case{"zero", {0x00, 0x00}, false},
                                         privileged_case{"cut", {0xb2}, false}),
                         [](const testing::TestParamInfo<privileged_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
