#include "runtime/floating_point.hpp"

#include <cfenv>
#include <cstdint>

namespace runtime {

// On x86-64 and aarch64 the few instructions are written here rather than
// called from the shared math library, which the program would otherwise
// load for this alone, at a cost larger than the rest of its own start-up.
void set_default_floating_point_environment() noexcept {
#if defined(__x86_64__)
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
#elif defined(__aarch64__)
  // A zero control register: round to nearest, no trap enabled, no flush to
  // zero, no default NaN; a zero status register: no flag raised.
  asm volatile(
      "msr fpcr, xzr\n\t"
      "msr fpsr, xzr");
#else
  std::fesetenv(FE_DFL_ENV);
#endif
}

}  // namespace runtime
