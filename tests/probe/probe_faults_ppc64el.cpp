// The faults of ppc64el instructions that the probe raises.
#include <string_view>

#include "tests/probe/probe_faults.hpp"

namespace probe::processor {
namespace {

// A load-and-reserve checks the alignment of its address; a plain load from
// an odd address just works.
void load_and_reserve_misaligned() {
  asm volatile("lwarx 3, 0, %0" : : "r"(misaligned_address()) : "r3", "memory");
}

// The machine state register, which only the supervisor may read.
void read_msr() { asm volatile("mfmsr 3" : : : "r3"); }

// An all-zero word is defined as illegal (primary opcode 0).
void all_zero_word() { asm volatile(".long 0"); }

// The unconditional trap, tw 31, 0, 0.
void trap() { asm volatile("trap"); }

constexpr instruction_faults faults{
    .misaligned_read = load_and_reserve_misaligned,
    .privileged_instruction = read_msr,
    .illegal_instruction = all_zero_word,
    .breakpoint = trap,
};

}  // namespace

void raise_processor_fault(std::string_view name) { raise_instruction_fault(faults, name); }

}  // namespace probe::processor
