// The platform's part of failure handling: turning a processor fault of the
// main thread into the end of the run with a failure report.
#pragma once

namespace runtime {

// Room in the program entry's frame, alive for the whole run, for what the
// fault conversion must keep on the main thread's stack: on 32-bit Windows
// the exception registration record, since the system takes no record from
// outside the stack. Unused elsewhere.
struct fault_conversion_frame {
  alignas(void*) unsigned char storage[2 * sizeof(void*)]{};
};

// Installs the fault conversion for the calling (main) thread; it stays
// active until remove_fault_conversion or the end of the process. A fault
// then ends the run as a failure that reaches the top does: finalisation,
// report, exit status 1. Also makes a write to a broken pipe fail with an
// error instead of ending the process. Called once, at start-up, from the
// program entry's frame, which holds `frame`.
void install_fault_conversion(fault_conversion_frame& frame) noexcept;

// Called at the end of a complete run, before `frame` goes away: takes out
// of the thread's state what refers to it (on 32-bit Windows, the record
// from the chain). Elsewhere the conversion simply stays to the end.
void remove_fault_conversion(fault_conversion_frame& frame) noexcept;

}  // namespace runtime
