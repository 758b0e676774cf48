// Raising a failure.
#pragma once

#include "runtime/check_failure.hpp"

namespace runtime {

// Raises `failure` as a C++ exception. A copy is kept first, so that the
// failure is still reported when the C++ run-time cannot throw it (no memory
// for the exception object) and ends in std::terminate instead.
[[noreturn]] void raise_failure(const check_failure& failure);

// The failure most recently raised, or null before the first.
const check_failure* raised_failure() noexcept;

}  // namespace runtime
