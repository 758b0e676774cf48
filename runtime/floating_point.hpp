// The floating-point state that the run-time starts the program with.
#pragma once

namespace runtime {

// The default floating-point environment: every exception masked, so that
// none ever faults, no flag raised, rounding to nearest.
void set_default_floating_point_environment() noexcept;

}  // namespace runtime
