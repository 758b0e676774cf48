// The faults of 32-bit arm instructions that the probe raises.
#include <string_view>

#include "tests/probe/probe_faults.hpp"

namespace probe::processor {
namespace {

// An exclusive load checks the alignment of its address whatever the
// kernel's setting; a plain load from an odd address just works.
void load_exclusive_misaligned() {
  asm volatile("ldrex r0, [%0]" : : "r"(misaligned_address()) : "r0", "memory");
}

// A system control register (SCTLR) that only the kernel may read.
void read_sctlr() { asm volatile("mrc p15, 0, r0, c1, c0, 0" : : : "r0"); }

void udf() { asm volatile("udf #0"); }

void bkpt() { asm volatile("bkpt #0"); }

constexpr instruction_faults faults{
    .misaligned_read = load_exclusive_misaligned,
    .privileged_instruction = read_sctlr,
    .illegal_instruction = udf,
    .breakpoint = bkpt,
};

}  // namespace

void raise_processor_fault(std::string_view name) { raise_instruction_fault(faults, name); }

}  // namespace probe::processor
