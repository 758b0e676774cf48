// The faults of 32-bit arm instructions that the probe raises.
#include <string_view>

#include "tests/probe_faults.hpp"

namespace probe::processor {
namespace {

#define FAULT_HELPER __attribute__((noinline, no_sanitize("undefined")))

volatile long result_sink;

// An exclusive load checks the alignment of its address whatever the
// kernel's setting; a plain load from an odd address just works.
FAULT_HELPER long misaligned_read() {
  alignas(8) static char bytes[16] = {};
  const char* volatile address = bytes + 1;
  long value;
  asm volatile("ldrex %0, [%1]" : "=r"(value) : "r"(address) : "memory");
  return value;
}

// A system control register (SCTLR) that only the kernel may read.
FAULT_HELPER long read_kernel_register() {
  long value;
  asm volatile("mrc p15, 0, %0, c1, c0, 0" : "=r"(value));
  return value;
}

}  // namespace

void raise_processor_fault(std::string_view name) {
  if (name == "misaligned-read") {
    result_sink = misaligned_read();
  } else if (name == "privileged-instruction") {
    result_sink = read_kernel_register();
  } else if (name == "illegal-instruction") {
    asm volatile("udf #0");
  } else if (name == "breakpoint") {
    asm volatile("bkpt #0");
  }
}

}  // namespace probe::processor
