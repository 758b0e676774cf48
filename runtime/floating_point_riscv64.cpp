// The default floating-point state on riscv64: one register write, rather
// than the math library's fesetenv, which the program would load for this
// alone.
#include "runtime/floating_point.hpp"

namespace runtime {

void set_default_floating_point_environment() noexcept {
  // A zero fcsr: round to nearest, ties to even, and no flag raised (the
  // processor has no trap to enable).
  asm volatile("csrw fcsr, zero");
}

}  // namespace runtime
