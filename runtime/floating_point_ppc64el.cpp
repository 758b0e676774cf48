// The default floating-point state on ppc64el: one register write, rather
// than the math library's fesetenv, which the program would load for this
// alone.
#include "runtime/floating_point.hpp"

namespace runtime {

void set_default_floating_point_environment() noexcept {
  // A zero FPSCR: round to nearest, ties to even, no trap enabled, IEEE
  // mode (no non-IEEE flushing) and no flag raised.
  const double zero = 0.0;
  asm volatile("mtfsf 0xff, %0" : : "d"(zero));
}

}  // namespace runtime
