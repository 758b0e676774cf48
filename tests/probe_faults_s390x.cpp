// The faults of s390x instructions that the probe raises. No instruction
// faults for a misaligned address, and none is a breakpoint outside a
// debugger.
#include <string_view>

#include "tests/probe_faults.hpp"

namespace probe::processor {

void raise_processor_fault(std::string_view name) {
  if (name == "privileged-instruction") {
    asm volatile("ptlb");
  } else if (name == "illegal-instruction") {
    asm volatile(".short 0");  // opcode 00 is defined as invalid
  }
}

}  // namespace probe::processor
