// The rows that 32-bit x86 instructions give on Linux.
#include "tests/process/fault_rows_x86.hpp"

#include <linux/audit.h>

#include <cstdint>

#include "tests/support/processor_rows.hpp"

namespace test_support {

const processor_rows& this_processor() {
  static const processor_rows rows{
      .no_division_trap = "",
      .divide_overflow = x86::divide_overflow,
      .faults = x86::fault_rows(),
      .states = x86::states(),
  };
  return rows;
}

std::uint32_t audit_architecture() { return AUDIT_ARCH_I386; }

}  // namespace test_support
