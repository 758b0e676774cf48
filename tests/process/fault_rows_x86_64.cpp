// The rows that x86-64 instructions give on Linux: those of 32-bit code,
// and the divisions and states that only 64-bit code has.
#include <linux/audit.h>

#include <cstdint>

#include "tests/process/fault_rows_x86.hpp"
#include "tests/support/processor_rows.hpp"

namespace test_support {

const processor_rows& this_processor() {
  static const processor_rows rows{
      .no_division_trap = "",
      .divide_overflow = x86::divide_overflow,
      .faults = x86::fault_rows({
          {"divide-overflow-memory", "CONSTRAINT_ERROR", "EXCEPTION_INT_OVERFLOW"},
          {"divide-overflow-rip-relative", "CONSTRAINT_ERROR", "EXCEPTION_INT_OVERFLOW"},
          {"divide-by-zero-memory", "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO"},
          // A zero divisor beside non-zero bytes, and one in a register
          // whose upper half is not zero.
          {"divide-by-zero-rip-relative", "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO"},
          {"divide-by-zero-upper-half", "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO"},
          // The instruction is the last thing on its page, and the next
          // page cannot be read: it is decoded from what can.
          {"divide-overflow-at-page-end", "CONSTRAINT_ERROR", "EXCEPTION_INT_OVERFLOW"},
          {"privileged-instruction-at-page-end", "PROGRAM_ERROR", "EXCEPTION_PRIV_INSTRUCTION"},
      }),
      .states = x86::states({
          // Frames taken in one step each, as code built without stack
          // probes does.
          {"unprobed_frames",
           inherited_state::as_is,
           {"unprobed-frames", "STORAGE_ERROR", "EXCEPTION_STACK_OVERFLOW"}},
          {"huge_finite_stack_limit_unprobed_frames",
           inherited_state::huge_finite_stack,
           {"unprobed-frames", "STORAGE_ERROR", "EXCEPTION_STACK_OVERFLOW"}},
          // The handler cannot read the instruction it would decode: the
          // fault is still reported, by the row its signal gives.
          {"execute_only_code",
           inherited_state::as_is,
           {"execute-only-privileged-instruction", "PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"}},
      }),
  };
  return rows;
}

std::uint32_t audit_architecture() { return AUDIT_ARCH_X86_64; }

}  // namespace test_support
