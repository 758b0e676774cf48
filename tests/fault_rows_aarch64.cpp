// The rows that aarch64 instructions give on Linux.
#include <linux/audit.h>

#include <cstdint>

#include "tests/support/processor_rows.hpp"

namespace test_support {

const processor_rows& this_processor() {
  // A zero divisor gives 0, and INT_MIN / -1 gives INT_MIN.
  static const std::string no_division_trap = "integer division does not trap on aarch64";
  static const processor_rows rows{
      .no_division_trap = no_division_trap,
      .divide_overflow = {"divide-overflow", "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO",
                          no_division_trap},
      // The kernel, and the emulator, report a kernel register's access as
      // an undefined instruction: the handler tells it apart by its word.
      .faults = instruction_fault_rows(),
      .states = {},
  };
  return rows;
}

std::uint32_t audit_architecture() { return AUDIT_ARCH_AARCH64; }

}  // namespace test_support
