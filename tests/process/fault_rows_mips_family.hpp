// The rows that MIPS instructions give on Linux, alike on mips64el and
// mipsel, whose files name their processor.
#pragma once

#include <string>

#include "tests/support/processor_rows.hpp"

namespace test_support::mips_family {

inline processor_rows rows(const std::string& processor) {
  return {
      // No division traps: the compiler checks the divisor (teq), whose
      // trap the kernel reports as FPE_INTDIV; INT_MIN / -1 gives INT_MIN.
      .no_division_trap = "",
      .divide_overflow = {"divide-overflow", "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO",
                          "INT_MIN / -1 gives INT_MIN on " + processor},
      // The kernel reports a coprocessor 0 instruction as an illegal one, at
      // the branch before it when it is in a delay slot: the handler tells
      // it apart by the instruction after the branch.
      .faults =
          {
              {"misaligned-read", "CONSTRAINT_ERROR", "EXCEPTION_DATATYPE_MISALIGNMENT",
               "the kernel completes a misaligned access on " + processor},
              {"privileged-instruction", "PROGRAM_ERROR", "EXCEPTION_PRIV_INSTRUCTION"},
              {"privileged-instruction-in-delay-slot", "PROGRAM_ERROR",
               "EXCEPTION_PRIV_INSTRUCTION"},
              {"illegal-instruction", "PROGRAM_ERROR", "unhandled signal"},
              {"breakpoint", "PROGRAM_ERROR", "unhandled signal"},
              // add's overflow trap, which the kernel reports as FPE_INTOVF.
              {"add-overflow", "CONSTRAINT_ERROR", "EXCEPTION_INT_OVERFLOW"},
          },
      .states = {},
      .not_under_emulator =
          {
              {"divide-by-zero", "qemu-user 7.2 reports teq's divide-by-zero trap as a SIGTRAP"},
              {"odd-no-access-read-below-readable",
               "qemu-user 7.2 faults a misaligned load (SIGBUS) where the kernel completes it"},
          },
  };
}

}  // namespace test_support::mips_family
