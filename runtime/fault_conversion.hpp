// The platform's part of failure handling: turning a processor fault of the
// main thread into the end of the run with a failure report.
#pragma once

#include "runtime/check_failure.hpp"

namespace runtime {

// Runs `body` on the calling (main) thread with the fault conversion
// installed: from then on a processor fault ends the run as a raised failure
// does (finalisation, one report, exit status 1). Also sets up the process
// state the conversion relies on: the fault signals unblocked, and writes
// past a broken pipe or a file-size limit failing with an error instead of
// ending the process. A signal that another process sends ends the process
// as that signal does, and so does one that was already pending when the
// run started (but the kernel's CPU-time limit, which is the run's). When
// the conversion cannot be installed, the run ends at once with
// conversion_not_installed(), before `body` runs.
void run_with_fault_conversion(void (*body)() noexcept) noexcept;

// The failure of a run whose fault conversion cannot be installed (a
// filter that refuses the signal actions, say), on every system.
inline check_failure conversion_not_installed() noexcept {
  return check_failure(failure_kind::program_error, "fault conversion not installed");
}

}  // namespace runtime
