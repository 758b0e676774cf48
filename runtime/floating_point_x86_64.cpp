// The default floating-point state on x86-64: three instructions, rather
// than the math library's fesetenv, which the program would load for this
// alone, at a cost larger than the rest of its own start-up.
#include <cstdint>

#include "runtime/floating_point.hpp"

namespace runtime {

void set_default_floating_point_environment() noexcept {
  // x87: all exceptions masked, round to nearest, 64-bit significand.
  const std::uint16_t x87_control = 0x037f;
  // SSE: all exceptions masked, round to nearest, no flush to zero.
  const std::uint32_t sse_control = 0x1f80;
  asm volatile(
      "fnclex\n\t"
      "fldcw %0\n\t"
      "ldmxcsr %1"
      :
      : "m"(x87_control), "m"(sse_control));
}

}  // namespace runtime
