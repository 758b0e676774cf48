// Raising a failure.
#pragma once

#include "runtime/check_failure.hpp"

namespace runtime {

// Raises `failure`: the run ends here, with the steps of last_chance_handler
// (finalisation, the report, exit status 1). Nothing handles a failure, so
// nothing between the raise and the program entry runs again, and nothing is
// unwound.
[[noreturn]] void raise_failure(const check_failure& failure) noexcept;

}  // namespace runtime
