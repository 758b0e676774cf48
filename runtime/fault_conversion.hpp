// The platform's part of failure handling: turning a processor fault of the
// main thread into the end of the run with a failure report.
#pragma once

namespace runtime {

// Installs the fault conversion for the calling (main) thread; it stays
// active until the process ends. A fault then ends the run as a failure that
// reaches the top does: finalisation, report, exit status 1. Also makes a
// write to a broken pipe fail with an error instead of ending the process.
// Called once, at start-up, from the program entry's frame.
void install_fault_conversion() noexcept;

}  // namespace runtime
