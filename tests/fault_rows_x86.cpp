// The rows that 32-bit x86 instructions give on Linux.
#include <linux/audit.h>

#include <cstdint>

#include "tests/support/processor_rows.hpp"

namespace test_support {

const processor_rows& this_processor() {
  static const processor_rows rows{
      .no_division_trap = "",
      // The processor raises the same divide error for INT_MIN / -1; the
      // divisor, read from the saved registers or memory, tells them apart.
      .divide_overflow = {"divide-overflow", "CONSTRAINT_ERROR", "EXCEPTION_INT_OVERFLOW"},
      .faults =
          {
              // The divisor's address scales its index register.
              {"divide-overflow-scaled-index", "CONSTRAINT_ERROR", "EXCEPTION_INT_OVERFLOW"},
              {"privileged-instruction", "PROGRAM_ERROR", "EXCEPTION_PRIV_INSTRUCTION"},
              {"overflow-trap", "CONSTRAINT_ERROR", "EXCEPTION_INT_OVERFLOW"},
              {"single-step", "PROGRAM_ERROR", "EXCEPTION_SINGLE_STEP"},
              {"illegal-instruction", "PROGRAM_ERROR", "unhandled signal"},
              {"breakpoint", "PROGRAM_ERROR", "unhandled signal"},
              {"misaligned-read", "CONSTRAINT_ERROR", "EXCEPTION_DATATYPE_MISALIGNMENT"},
          },
      .states =
          {
              {"blocked_bus",
               inherited_state::fault_signals_blocked,
               {"misaligned-read", "CONSTRAINT_ERROR", "EXCEPTION_DATATYPE_MISALIGNMENT"}},
              {"blocked_ill",
               inherited_state::fault_signals_blocked,
               {"illegal-instruction", "PROGRAM_ERROR", "unhandled signal"}},
              {"blocked_trap",
               inherited_state::fault_signals_blocked,
               {"single-step", "PROGRAM_ERROR", "EXCEPTION_SINGLE_STEP"}},
          },
  };
  return rows;
}

std::uint32_t audit_architecture() { return AUDIT_ARCH_I386; }

}  // namespace test_support
