// The default floating-point state on aarch64: two register writes, rather
// than the math library's fesetenv, which the program would load for this
// alone.
#include "runtime/floating_point.hpp"

namespace runtime {

void set_default_floating_point_environment() noexcept {
  // A zero control register: round to nearest, no trap enabled, no flush to
  // zero, no default NaN; a zero status register: no flag raised.
  asm volatile(
      "msr fpcr, xzr\n\t"
      "msr fpsr, xzr");
}

}  // namespace runtime
