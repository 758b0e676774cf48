// The default floating-point state on a processor without a part of its
// own: the C library's default environment (every exception masked, no
// flag raised, rounding to nearest), through <cfenv>.
#include <cfenv>

#include "runtime/floating_point.hpp"

namespace runtime {

void set_default_floating_point_environment() noexcept { std::fesetenv(FE_DFL_ENV); }

}  // namespace runtime
