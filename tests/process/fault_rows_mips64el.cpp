// The rows that mips64el instructions give on Linux: those of every MIPS
// processor.
#include <linux/audit.h>

#include <cstdint>

#include "tests/process/fault_rows_mips_family.hpp"

namespace test_support {

const processor_rows& this_processor() {
  static const processor_rows rows = mips_family::rows("mips64el");
  return rows;
}

std::uint32_t audit_architecture() { return AUDIT_ARCH_MIPSEL64; }

}  // namespace test_support
