// The default floating-point state on mipsel: one register write, rather
// than the math library's fesetenv, which the program would load for this
// alone.
#include "runtime/floating_point.hpp"

namespace runtime {

void set_default_floating_point_environment() noexcept {
  // A zero FCSR: round to nearest, no exception's trap enabled, no flag or
  // cause raised, and the IEEE treatment of denormals (FS clear).
  asm volatile("ctc1 $zero, $31");
}

}  // namespace runtime
