// The default floating-point state on 32-bit x86, whose processors need not
// have SSE: the C library's own.
#include <cfenv>

#include "runtime/floating_point.hpp"

namespace runtime {

void set_default_floating_point_environment() noexcept { std::fesetenv(FE_DFL_ENV); }

}  // namespace runtime
