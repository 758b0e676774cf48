// The rows that aarch64 instructions give on Linux.
#include <linux/audit.h>

#include <cstdint>

#include "tests/support/processor_rows.hpp"

namespace test_support {

const processor_rows& this_processor() {
  // A zero divisor gives 0, and INT_MIN / -1 gives INT_MIN.
  // The kernel, and the emulator, report a kernel register's access as an
  // undefined instruction: the handler tells it apart by its word.
  static const processor_rows rows =
      rows_without_division_trap("integer division does not trap on aarch64");
  return rows;
}

std::uint32_t audit_architecture() { return AUDIT_ARCH_AARCH64; }

}  // namespace test_support
