/*
 * Checks is_privileged_instruction against a table of byte sequences, with one test per row, named
 * after the row.
 */
#include "runtime/x86_instructions.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

struct instruction_case {
  const char* name;
  std::vector<unsigned char> code;
  bool privileged;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// instruction_case; without it a failure would print the struct's raw bytes.
void PrintTo(const instruction_case& c, std::ostream* out) { *out << c.name; }

class PrivilegedInstructionTest : public testing::TestWithParam<instruction_case> {};

TEST_P(PrivilegedInstructionTest, IsToldFromItsBytes) {
  EXPECT_EQ(runtime::x86::is_privileged_instruction(GetParam().code), GetParam().privileged);
}

// Row names become test names, so they must be unique and use only letters, digits and
// underscores. In lgdt_after_prefixes, 0x66 and 0x48 are prefixes before opcode 0f 01; the ModRM
// byte 0x10 has 2 in its reg field, which selects lgdt.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrivilegedInstructionTest,
    testing::Values(
        instruction_case{"hlt", {0xf4}, true},
        instruction_case{"cli", {0xfa}, true},
        instruction_case{"out_dx_al", {0xee}, true},
        instruction_case{"in_al_imm", {0xe4, 0x60}, true},
        instruction_case{"mov_cr0_rax", {0x0f, 0x22, 0xc0}, true},
        instruction_case{"wrmsr", {0x0f, 0x30}, true},
        instruction_case{"lgdt_after_prefixes", {0x66, 0x48, 0x0f, 0x01, 0x10}, true},
        instruction_case{"rep_outsb", {0xf3, 0x6e}, true},
        instruction_case{"mov_load", {0x48, 0x8b, 0x00}, false},
        instruction_case{"syscall", {0x0f, 0x05}, false},
        instruction_case{"ud2", {0x0f, 0x0b}, false},
        // Bytes that end before the opcode does.
        instruction_case{"empty", {}, false},
        instruction_case{"only_prefixes", {0x66, 0x67, 0xf0}, false},
        instruction_case{"two_byte_escape_cut", {0x0f}, false},
        instruction_case{"fifteen_prefixes", std::vector<unsigned char>(15, 0x66), false}),
    [](const testing::TestParamInfo<instruction_case>& info) { return std::string(info.param.name); });

}  // namespace
