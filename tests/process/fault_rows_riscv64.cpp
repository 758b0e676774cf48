// The rows that riscv64 instructions give on Linux.
#include <linux/audit.h>

#include <cstdint>

#include "tests/support/processor_rows.hpp"

namespace test_support {

const processor_rows& this_processor() {
  // A zero divisor gives all ones, and INT_MIN / -1 gives INT_MIN.
  // The kernel, and the emulator, report a supervisor CSR's access as an
  // illegal instruction: the handler tells it apart by its word.
  static const processor_rows rows =
      rows_without_division_trap("integer division does not trap on riscv64");
  return rows;
}

std::uint32_t audit_architecture() { return AUDIT_ARCH_RISCV64; }

}  // namespace test_support
