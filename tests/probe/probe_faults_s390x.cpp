// The faults of s390x instructions that the probe raises. No instruction
// faults for a misaligned address, and none is a breakpoint outside a
// debugger.
#include <string_view>

#include "tests/probe/probe_faults.hpp"

namespace probe::processor {
namespace {

void ptlb() { asm volatile("ptlb"); }

// Opcode 00 is defined as invalid.
void opcode_00() { asm volatile(".short 0"); }

constexpr instruction_faults faults{
    .privileged_instruction = ptlb,
    .illegal_instruction = opcode_00,
};

}  // namespace

void raise_processor_fault(std::string_view name) { raise_instruction_fault(faults, name); }

}  // namespace probe::processor
