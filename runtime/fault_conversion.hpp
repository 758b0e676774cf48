// The platform's part of failure handling: turning a processor fault of the
// main thread into the end of the run with a failure report.
#pragma once

namespace runtime {

// Runs `body` on the calling (main) thread with the fault conversion
// installed: from then on a processor fault ends the run as a failure that
// reaches the top does (finalisation, one report, exit status 1), and so
// does a signal that would otherwise end the process. Also sets up the
// process state the conversion relies on: the fault signals unblocked, and
// writes past a broken pipe or a file-size limit failing with an error
// instead of ending the process.
//
// `body` must not let a C++ exception out: on some platforms the conversion
// keeps its registration in this function's frame.
void run_with_fault_conversion(void (*body)() noexcept) noexcept;

}  // namespace runtime
