// The default floating-point state on 32-bit arm with VFP: one register
// write, rather than the math library's fesetenv, which the program would
// load for this alone.
#include "runtime/floating_point.hpp"

namespace runtime {

void set_default_floating_point_environment() noexcept {
  // A zero FPSCR: round to nearest, no trap enabled, no flush to zero, no
  // default NaN, no flag raised.
  asm volatile("vmsr fpscr, %0" : : "r"(0));
}

}  // namespace runtime
