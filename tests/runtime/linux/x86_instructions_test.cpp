/*
 * Checks two readers of x86 machine code, in 64-bit and 32-bit mode: one tells whether an
 * instruction is privileged, the other finds the divisor of a div or idiv in a register or in
 * memory. Each has a row type with the bytes, the expected result and the code size, and one
 * parameterised test that compares them. Expected divisors come from two helpers, one for
 * registers and one for memory. The same bytes appear under both code sizes where the mode changes
 * their meaning.
 */
#include "runtime/linux/x86_instructions.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace {

using runtime::x86::code_size;

struct instruction_case {
  const char* name;
  std::vector<unsigned char> code;
  bool privileged;
  // Last and with a default, so that rows for 64-bit code can leave it out.
  code_size size = code_size::bits64;
};

void PrintTo(const instruction_case& c, std::ostream* out) { *out << c.name; }

class PrivilegedInstructionTest : public testing::TestWithParam<instruction_case> {};

// The opcode counts only after the prefixes are passed over: in 66 48 0f 01 10 the operand-size
// and REX prefixes come first, then 0f 01, whose ModRM byte 10 has 2 in its reg field, which
// selects lgdt.
TEST_P(PrivilegedInstructionTest, IsToldFromItsBytes) {
  EXPECT_EQ(runtime::x86::is_privileged_instruction(GetParam().code, GetParam().size),
            GetParam().privileged);
}

// in, out and cli count as privileged too, although the processor checks them against the I/O
// privilege level. An instruction has at most fifteen bytes, so fifteen prefixes leave no room for
// an opcode.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrivilegedInstructionTest,
    testing::Values(
        instruction_case{"hlt", {0xf4}, true}, instruction_case{"cli", {0xfa}, true},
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
        instruction_case{"fifteen_prefixes", std::vector<unsigned char>(15, 0x66), false},
        // In 32-bit code 48 is dec eax, an instruction of its own.
        instruction_case{"hlt_32", {0xf4}, true, code_size::bits32},
        instruction_case{"lgdt_after_prefix_32", {0x66, 0x0f, 0x01, 0x10}, true, code_size::bits32},
        instruction_case{"dec_eax_before_hlt_32", {0x48, 0xf4}, false, code_size::bits32}),
    [](const testing::TestParamInfo<instruction_case>& info) {
      return std::string(info.param.name);
    });

struct divisor_case {
  const char* name;
  std::vector<unsigned char> code;
  // Empty both for instructions that do not divide and for divisions whose operand the fields
  // cannot express. A segment override adds a base that has no field, so such a row expects
  // nothing and not a wrong address.
  std::optional<runtime::x86::divisor_operand> operand;
  code_size size = code_size::bits64;
};

void PrintTo(const divisor_case& c, std::ostream* out) { *out << c.name; }

class DivisorTest : public testing::TestWithParam<divisor_case> {};

// Compares field by field, so a failure names the field that differs. Fields that do not apply are
// compared as well: for a register divisor the decoder must leave the memory fields at their
// defaults.
TEST_P(DivisorTest, IsFoundFromTheBytes) {
  const auto decoded = runtime::x86::decode_divisor(GetParam().code, GetParam().size);
  const auto& expected = GetParam().operand;
  // Has to end the test on a mismatch, since the comparisons below dereference both optionals.
  ASSERT_EQ(decoded.has_value(), expected.has_value());
  if (!expected) return;
  // In bytes: f6 gives 1, and f7 gives 4, or 2 after a 66 prefix and 8 with REX.W.
  EXPECT_EQ(decoded->width, expected->width);
  EXPECT_EQ(decoded->in_register, expected->in_register);
  EXPECT_EQ(decoded->register_number, expected->register_number);
  // Without a REX prefix, byte registers 4 to 7 are ah, ch, dh and bh. So f6 ff, with 7 in its rm
  // field, is bh: register 3 with high_byte set. With the prefix 40 the same bytes mean dil,
  // register 7 and no high byte.
  EXPECT_EQ(decoded->high_byte, expected->high_byte);
  // An optional, because register number 0 is rax, a valid base, and must differ from having none.
  EXPECT_EQ(decoded->base, expected->base);
  EXPECT_EQ(decoded->index, expected->index);
  EXPECT_EQ(decoded->scale, expected->scale);
  EXPECT_EQ(decoded->displacement, expected->displacement);
  // RIP is the address of the next instruction, so the length is needed to find the operand: six
  // bytes and a displacement of 16 address the instruction's start plus 22.
  EXPECT_EQ(decoded->rip_relative, expected->rip_relative);
  EXPECT_EQ(decoded->length, expected->length);
}

// The number includes the REX extension. In 49 f7 f9 the rm field is 1, REX.B adds 8 to make r9,
// and REX.W makes the width 8. In f7 fe the ModRM byte splits into mod 3, reg 7 for idiv and rm 6
// for esi.
runtime::x86::divisor_operand in_register(unsigned width, unsigned number, std::size_t length,
                                          bool high_byte = false) {
  return {.width = width,
          .in_register = true,
          .register_number = number,
          .high_byte = high_byte,
          .length = length};
}

// Without an index the rows pass a scale of 1. For 41 f7 bc 24 and a displacement of 00 01 00 00,
// rm 4 calls for a SIB byte; there index 4 means none, and base 4 with REX.B is r12. The
// displacement is 256 and the length 8.
runtime::x86::divisor_operand in_memory(unsigned width, std::optional<unsigned> base,
                                        std::optional<unsigned> index, unsigned scale,
                                        std::int64_t displacement, std::size_t length,
                                        bool rip_relative = false) {
  return {.width = width,
          .base = base,
          .index = index,
          .scale = scale,
          .displacement = displacement,
          .rip_relative = rip_relative,
          .length = length};
}

// Opcode f7 is shared, and the ModRM byte's reg field picks the operation: 6 is div and 7 is idiv,
// while d8 has 3 for neg and e9 has 5 for imul, so these two give no divisor. A displacement with
// two of its four bytes present is refused too.
INSTANTIATE_TEST_SUITE_P(
    Cases, DivisorTest,
    testing::Values(
        divisor_case{"idiv_esi", {0xf7, 0xfe}, in_register(4, 6, 2)},
        divisor_case{"div_ecx", {0xf7, 0xf1}, in_register(4, 1, 2)},
        divisor_case{"idiv_r9", {0x49, 0xf7, 0xf9}, in_register(8, 9, 3)},
        divisor_case{"idiv_cx", {0x66, 0xf7, 0xf9}, in_register(2, 1, 3)},
        divisor_case{"idiv_bh", {0xf6, 0xff}, in_register(1, 3, 2, true)},
        divisor_case{"idiv_dil", {0x40, 0xf6, 0xff}, in_register(1, 7, 3)},
        divisor_case{
            "idiv_rdi_indirect", {0x48, 0xf7, 0x3f}, in_memory(8, 7, std::nullopt, 1, 0, 3)},
        divisor_case{"idiv_sib_rdi_rsi_8", {0x48, 0xf7, 0x3c, 0xf7}, in_memory(8, 7, 6, 8, 0, 4)},
        divisor_case{
            "idiv_rbp_minus_4", {0xf7, 0x7d, 0xfc}, in_memory(4, 5, std::nullopt, 1, -4, 3)},
        divisor_case{"idiv_r12_plus_disp32",
                     {0x41, 0xf7, 0xbc, 0x24, 0x00, 0x01, 0x00, 0x00},
                     in_memory(4, 12, std::nullopt, 1, 256, 8)},
        divisor_case{"idiv_rip_relative",
                     {0xf7, 0x3d, 0x10, 0x00, 0x00, 0x00},
                     in_memory(4, std::nullopt, std::nullopt, 1, 16, 6, true)},
        // A SIB base of rbp is a base only with a displacement (mod 1 or 2).
        divisor_case{"idiv_sib_rbp_rcx_8_plus_8",
                     {0x48, 0xf7, 0x7c, 0xcd, 0x08},
                     in_memory(8, 5, 1, 8, 8, 5)},
        divisor_case{"idiv_absolute_sib",
                     {0xf7, 0x3c, 0x25, 0x00, 0x10, 0x00, 0x00},
                     in_memory(4, std::nullopt, std::nullopt, 1, 4096, 7)},
        // Not a division, or an operand this cannot address.
        divisor_case{"neg_eax", {0xf7, 0xd8}, std::nullopt},
        divisor_case{"imul_ecx", {0xf7, 0xe9}, std::nullopt},
        divisor_case{"fs_override", {0x64, 0xf7, 0x3c, 0x25, 0x00, 0x00, 0x00, 0x00}, std::nullopt},
        divisor_case{"address_size_override", {0x67, 0xf7, 0x3f}, std::nullopt},
        divisor_case{"displacement_cut", {0xf7, 0x3d, 0x10, 0x00}, std::nullopt},
        divisor_case{"empty", {}, std::nullopt},
        // 32-bit code: no REX prefix, and an absolute address where 64-bit
        // code has a RIP-relative one.
        divisor_case{"idiv_esi_32", {0xf7, 0xfe}, in_register(4, 6, 2), code_size::bits32},
        divisor_case{"idiv_cx_32", {0x66, 0xf7, 0xf9}, in_register(2, 1, 3), code_size::bits32},
        divisor_case{"idiv_bh_32", {0xf6, 0xff}, in_register(1, 3, 2, true), code_size::bits32},
        divisor_case{"idiv_absolute_32",
                     {0xf7, 0x3d, 0x10, 0x00, 0x00, 0x00},
                     in_memory(4, std::nullopt, std::nullopt, 1, 16, 6),
                     code_size::bits32},
        divisor_case{"idiv_sib_edi_esi_4_32",
                     {0xf7, 0x3c, 0xb7},
                     in_memory(4, 7, 6, 4, 0, 3),
                     code_size::bits32},
        divisor_case{"idiv_ebp_minus_4_32",
                     {0xf7, 0x7d, 0xfc},
                     in_memory(4, 5, std::nullopt, 1, -4, 3),
                     code_size::bits32},
        divisor_case{
            "dec_eax_is_not_a_prefix_32", {0x48, 0xf7, 0xf9}, std::nullopt, code_size::bits32},
        divisor_case{"gs_override_32",
                     {0x65, 0xf7, 0x3d, 0x00, 0x00, 0x00, 0x00},
                     std::nullopt,
                     code_size::bits32}),
    [](const testing::TestParamInfo<divisor_case>& info) { return std::string(info.param.name); });

}  // namespace
