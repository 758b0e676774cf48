// The instruction words that the MIPS decoders' tests share, as the
// assembler encodes them: MIPS32 and MIPS64 encode them alike
// (runtime/linux/mips_family_instructions.hpp).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "tests/runtime/linux/instruction_cases.hpp"

namespace test_support::mips_family {

inline const auto privileged_cases = testing::Values(
    // Coprocessor 0: its registers and its instructions.
    instruction_case{"mfc0_t0_status", 0x400c6000, true},
    instruction_case{"mtc0_t0_status", 0x408c6000, true},
    instruction_case{"dmfc0_t0_epc", 0x402c7000, true}, instruction_case{"eret", 0x42000018, true},
    instruction_case{"wait", 0x42000020, true}, instruction_case{"tlbwi", 0x42000002, true},
    instruction_case{"tlbp", 0x42000008, true}, instruction_case{"cache", 0xbc940000, true},
    // The floating-point unit's, the kernel's calls, traps and others.
    instruction_case{"mfc1", 0x440c0000, false}, instruction_case{"ctc1_fcsr", 0x44c0f800, false},
    instruction_case{"syscall", 0x0000000c, false}, instruction_case{"break", 0x0000000d, false},
    instruction_case{"teq_divide_by_zero", 0x00a001f4, false},
    instruction_case{"rdhwr", 0x7c03e83b, false}, instruction_case{"ll", 0xc08c0000, false},
    instruction_case{"reserved_opcode", 0xec000000, false},
    instruction_case{"nop", 0x00000000, false});

// A word, and whether a delay slot follows it.
struct delay_slot_case {
  const char* name;
  std::uint32_t word;
  bool delay_slot;
};

inline void PrintTo(const delay_slot_case& c, std::ostream* out) { *out << c.name; }

inline std::string delay_slot_case_name(const testing::TestParamInfo<delay_slot_case>& info) {
  return info.param.name;
}

inline const auto delay_slot_cases = testing::Values(
    // Jumps, branches and their likely and linking forms.
    delay_slot_case{"jr_ra", 0x03e00008, true}, delay_slot_case{"jalr_t9", 0x0320f809, true},
    delay_slot_case{"j", 0x08000000, true}, delay_slot_case{"jal", 0x0c000000, true},
    delay_slot_case{"beq", 0x1085ffff, true}, delay_slot_case{"bnez", 0x1480ffff, true},
    delay_slot_case{"blez", 0x1880ffff, true}, delay_slot_case{"bgtz", 0x1c80ffff, true},
    delay_slot_case{"beql", 0x5085ffff, true}, delay_slot_case{"bnel", 0x5485ffff, true},
    delay_slot_case{"blezl", 0x5880ffff, true}, delay_slot_case{"bgtzl", 0x5c80ffff, true},
    delay_slot_case{"bltz", 0x0480ffff, true}, delay_slot_case{"bgez", 0x0481ffff, true},
    delay_slot_case{"bltzl", 0x0482ffff, true}, delay_slot_case{"bgezl", 0x0483ffff, true},
    delay_slot_case{"bltzal", 0x0490ffff, true}, delay_slot_case{"bgezal", 0x0491ffff, true},
    delay_slot_case{"bal", 0x0411ffff, true}, delay_slot_case{"bc1f", 0x4500ffff, true},
    delay_slot_case{"bc1t", 0x4501ffff, true}, delay_slot_case{"bc2f", 0x4900ffff, true},
    // Traps, synci and the others have none.
    delay_slot_case{"teqi", 0x048c0000, false}, delay_slot_case{"synci", 0x049f0000, false},
    delay_slot_case{"teq", 0x00a001f4, false}, delay_slot_case{"syscall", 0x0000000c, false},
    delay_slot_case{"addu", 0x00851021, false}, delay_slot_case{"daddu", 0x0085102d, false},
    delay_slot_case{"mfhi", 0x00006010, false}, delay_slot_case{"mfc1", 0x440c0000, false},
    delay_slot_case{"mfc0", 0x400c6000, false}, delay_slot_case{"lw", 0x8c8c0000, false});

}  // namespace test_support::mips_family
