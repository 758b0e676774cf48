// The rows that 32-bit arm instructions give on Linux.
#include <linux/audit.h>

#include <cstdint>

#include "tests/support/processor_rows.hpp"

namespace test_support {

const processor_rows& this_processor() {
  static const processor_rows rows{
      // No divide instruction: the compiler's helper reports a zero divisor
      // (through __aeabi_idiv0), and INT_MIN / -1 gives INT_MIN.
      .no_division_trap = "",
      .divide_overflow = {"divide-overflow", "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO",
                          "INT_MIN / -1 gives INT_MIN on 32-bit arm"},
      // The kernel, and the emulator, report a system control register's
      // access as an undefined instruction: the handler tells it apart by
      // the instruction.
      .faults = instruction_fault_rows(),
      .states = {},
  };
  return rows;
}

std::uint32_t audit_architecture() { return AUDIT_ARCH_ARM; }

}  // namespace test_support
