// The faults of riscv64 instructions that the probe raises.
#include <string_view>

#include "tests/probe/probe_faults.hpp"

namespace probe::processor {
namespace {

// A load-reserved checks the alignment of its address; a plain load from an
// odd address just works.
void load_reserved_misaligned() {
  asm volatile("lr.w t0, (%0)" : : "r"(misaligned_address()) : "t0", "memory");
}

// A CSR that only the supervisor may read.
void read_sstatus() { asm volatile("csrr t0, sstatus" : : : "t0"); }

// An all-zero word is defined as illegal.
void all_zero_word() { asm volatile(".4byte 0"); }

void ebreak() { asm volatile("ebreak"); }

constexpr instruction_faults faults{
    .misaligned_read = load_reserved_misaligned,
    .privileged_instruction = read_sstatus,
    .illegal_instruction = all_zero_word,
    .breakpoint = ebreak,
};

}  // namespace

void raise_processor_fault(std::string_view name) { raise_instruction_fault(faults, name); }

}  // namespace probe::processor
