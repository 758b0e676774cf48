// The faults of riscv64 instructions that the probe raises.
#include <string_view>

#include "tests/probe_faults.hpp"

namespace probe::processor {
namespace {

#define FAULT_HELPER __attribute__((noinline, no_sanitize("undefined")))

volatile long result_sink;

// A load-reserved checks the alignment of its address; a plain load from an
// odd address just works.
FAULT_HELPER long misaligned_read() {
  alignas(8) static char bytes[16] = {};
  const char* volatile address = bytes + 1;
  long value;
  asm volatile("lr.w %0, (%1)" : "=r"(value) : "r"(address) : "memory");
  return value;
}

// A CSR that only the supervisor may read.
FAULT_HELPER long read_supervisor_register() {
  long value;
  asm volatile("csrr %0, sstatus" : "=r"(value));
  return value;
}

}  // namespace

void raise_processor_fault(std::string_view name) {
  if (name == "misaligned-read") {
    result_sink = misaligned_read();
  } else if (name == "privileged-instruction") {
    result_sink = read_supervisor_register();
  } else if (name == "illegal-instruction") {
    asm volatile(".4byte 0");  // an all-zero word is defined as illegal
  } else if (name == "breakpoint") {
    asm volatile("ebreak");
  }
}

}  // namespace probe::processor
