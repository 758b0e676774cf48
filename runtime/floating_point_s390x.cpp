// The default floating-point state on s390x: one register write, rather
// than the math library's fesetenv, which the program would load for this
// alone.
#include "runtime/floating_point.hpp"

namespace runtime {

void set_default_floating_point_environment() noexcept {
  // A zero floating-point control register: no exception enabled, no flag
  // raised, round to nearest.
  asm volatile("sfpc %0" : : "d"(0));
}

}  // namespace runtime
