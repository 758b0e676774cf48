// The default floating-point state on 32-bit arm. With the hard-float ABI
// (armhf) the program's arithmetic runs on VFP: one register write, rather
// than the math library's fesetenv, which the program would load for this
// alone. With the soft-float ABI (armel) it runs in the compiler's library
// routines, which keep no state: nothing to reset.
#include "runtime/floating_point.hpp"

namespace runtime {

void set_default_floating_point_environment() noexcept {
#if defined(__ARM_PCS_VFP)
  // A zero FPSCR: round to nearest, no trap enabled, no flush to zero, no
  // default NaN, no flag raised.
  asm volatile("vmsr fpscr, %0" : : "r"(0));
#elif !defined(__SOFTFP__)
#error "a 32-bit arm float ABI that the run-time does not know"
#endif
}

}  // namespace runtime
