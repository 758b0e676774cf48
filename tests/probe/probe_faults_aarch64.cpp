// The faults of aarch64 instructions that the probe raises.
#include <string_view>

#include "tests/probe/probe_faults.hpp"

namespace probe::processor {
namespace {

// An exclusive load checks the alignment of its address whatever the
// kernel's setting; a plain load from an odd address just works.
void load_exclusive_misaligned() {
  asm volatile("ldxr x0, [%0]" : : "r"(misaligned_address()) : "x0", "memory");
}

// A register that only the kernel may read.
void read_sctlr_el1() { asm volatile("mrs x0, sctlr_el1" : : : "x0"); }

void udf() { asm volatile("udf #0"); }

void brk() { asm volatile("brk #0"); }

constexpr instruction_faults faults{
    .misaligned_read = load_exclusive_misaligned,
    .privileged_instruction = read_sctlr_el1,
    .illegal_instruction = udf,
    .breakpoint = brk,
};

}  // namespace

void raise_processor_fault(std::string_view name) { raise_instruction_fault(faults, name); }

}  // namespace probe::processor
