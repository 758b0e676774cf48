// The rows that 32-bit and 64-bit x86 code give alike on Linux, for the
// row files of both modes.
#pragma once

#include <vector>

#include "tests/support/processor_rows.hpp"

namespace test_support::x86 {

// The processor raises the same divide error for INT_MIN / -1; the divisor,
// read from the saved registers or memory, tells them apart.
inline const fault_row divide_overflow{"divide-overflow", "CONSTRAINT_ERROR",
                                       "EXCEPTION_INT_OVERFLOW"};

// The instruction faults, with `own`, the mode's others, before them.
inline std::vector<fault_row> fault_rows(std::vector<fault_row> own = {}) {
  own.insert(own.end(),
             {
                 // The divisor's address scales its index register.
                 {"divide-overflow-scaled-index", "CONSTRAINT_ERROR", "EXCEPTION_INT_OVERFLOW"},
                 {"overflow-trap", "CONSTRAINT_ERROR", "EXCEPTION_INT_OVERFLOW"},
                 {"single-step", "PROGRAM_ERROR", "EXCEPTION_SINGLE_STEP"},
             });
  return instruction_fault_rows(own);
}

// The cases of inherited state, with `own`, the mode's others, after them.
inline std::vector<state_row> states(const std::vector<state_row>& own = {}) {
  std::vector<state_row> rows{
      {"blocked_bus",
       inherited_state::fault_signals_blocked,
       {"misaligned-read", "CONSTRAINT_ERROR", "EXCEPTION_DATATYPE_MISALIGNMENT"}},
      {"blocked_ill",
       inherited_state::fault_signals_blocked,
       {"illegal-instruction", "PROGRAM_ERROR", "unhandled signal"}},
      {"blocked_trap",
       inherited_state::fault_signals_blocked,
       {"single-step", "PROGRAM_ERROR", "EXCEPTION_SINGLE_STEP"}},
  };
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

}  // namespace test_support::x86
