// Raising a failure. A link seam: the run-time's raise.cpp ends the run,
// and the unit tests link a raise_failure of their own instead, which
// jumps back to the test that called the unit
// (tests/support/raised_failure.hpp), so that a unit's failure can be
// checked in one process.
#pragma once

#include "runtime/check_failure.hpp"

namespace runtime {

// Raises `failure`: the run ends here, with the steps of last_chance_handler
// (finalisation, the report, exit status 1). Nothing handles a failure, so
// nothing between the raise and the program entry runs again, and nothing is
// unwound.
[[noreturn]] void raise_failure(const check_failure& failure) noexcept;

}  // namespace runtime
