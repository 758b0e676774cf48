// The unit tests' view of a raised failure. In a program a raise ends the
// run; the unit tests link their own raise_failure (raised_failure.cpp) in
// place of the run-time's, which keeps the failure and jumps back to the
// test's call of raised_by. The code between has nothing to unwind: no
// destructor is skipped.
#pragma once

#include <optional>

#include "runtime/check_failure.hpp"

namespace test_support {

// Calls `call` with `context`; returns the failure that it raised, or
// nothing when it returned.
std::optional<runtime::check_failure> raised_by(void (*call)(void* context), void* context);

// The same for any callable.
template <typename Call>
std::optional<runtime::check_failure> raised_by(Call&& call) {
  return raised_by([](void* context) { (*static_cast<Call*>(context))(); }, &call);
}

}  // namespace test_support
