// The rows that s390x instructions give on Linux.
#include <linux/audit.h>

#include <cstdint>

#include "tests/support/processor_rows.hpp"

namespace test_support {

const processor_rows& this_processor() {
  static const processor_rows rows{
      .no_division_trap = "",
      .divide_overflow = {"divide-overflow", "CONSTRAINT_ERROR", "EXCEPTION_INT_OVERFLOW",
                          "the compiler divides 32-bit integers in 64 bits on s390x, where "
                          "INT_MIN / -1 fits: no trap"},
      // The kernel reports a privileged operation as ILL_PRVOPC; the
      // emulator as an illegal one, which the handler tells apart by the
      // instruction.
      .faults =
          {
              {"privileged-instruction", "PROGRAM_ERROR", "EXCEPTION_PRIV_INSTRUCTION"},
              {"illegal-instruction", "PROGRAM_ERROR", "unhandled signal"},
          },
      .states = {},
  };
  return rows;
}

std::uint32_t audit_architecture() { return AUDIT_ARCH_S390X; }

}  // namespace test_support
