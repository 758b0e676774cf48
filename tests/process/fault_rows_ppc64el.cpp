// The rows that ppc64el instructions give on Linux.
#include <linux/audit.h>

#include <cstdint>

#include "tests/support/processor_rows.hpp"

namespace test_support {

const processor_rows& this_processor() {
  // divw and divd neither trap nor flag a zero divisor or INT_MIN / -1:
  // their result is undefined. The kernel, and the emulator, report mfmsr
  // as ILL_PRVOPC, lwarx at an odd address as BUS_ADRALN and trap as
  // TRAP_BRKPT.
  static const processor_rows rows =
      rows_without_division_trap("integer division does not trap on ppc64el");
  return rows;
}

std::uint32_t audit_architecture() { return AUDIT_ARCH_PPC64LE; }

}  // namespace test_support
