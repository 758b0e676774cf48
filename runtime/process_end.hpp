// The system's ways out of a process, for a run whose usual ones (the C
// library's exit, or _Exit) may not serve: each system's file provides
// them (runtime/<system>/process_end.cpp; on Linux the deadline's signal
// is handled with the other signals the run takes over, in
// runtime/linux/fault_conversion.cpp). Both are safe in a signal handler
// and take nothing from the heap.
#pragma once

namespace runtime {

// Ends the process with `status` at once, when its usual way out (the C
// library's exit, or _Exit) has itself been stopped by a fault: a filter
// that refuses exit_group, say.
[[noreturn]] void end_process_now(int status) noexcept;

// Bounds what is left of the run: once `seconds` have passed, the process
// ends at once with `status`, wherever it is, such as in a write that the
// device never takes (a full pipe that nobody reads). Armed once, when a
// failure's report begins; a later call changes nothing. Safe in a signal
// handler.
void end_process_after(int seconds, int status) noexcept;

}  // namespace runtime
