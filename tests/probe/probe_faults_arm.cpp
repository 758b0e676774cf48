// The faults of 32-bit arm instructions that the probe raises.
#include <string_view>

#include "tests/probe/probe_faults.hpp"

namespace probe::processor {
namespace {

// An exclusive load checks the alignment of its address whatever the
// kernel's setting; a plain load from an odd address just works. The armel
// port's armv5te has no exclusive access, and its assembler no ldrex: the
// A32 word of ldrex r0, [r0] is given as it is, for the ARMv6 and later
// processors (and the emulator) that its programs run on.
void load_exclusive_misaligned() {
#if __ARM_ARCH >= 6
  asm volatile("ldrex r0, [%0]" : : "r"(misaligned_address()) : "r0", "memory");
#elif !defined(__thumb__)
  register const void* address asm("r0") = misaligned_address();
  asm volatile(".inst 0xe1900f9f" : "+r"(address) : : "memory");
#else
#error "no exclusive load in Thumb code before ARMv6"
#endif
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
