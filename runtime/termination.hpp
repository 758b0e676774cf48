// How a run ends: the once-only finalisation, and the one failure report of
// a run, whichever path reaches it first: a failure raised by the program,
// or a fault of the run that the platform's handler notices (through
// runtime/fault_report.hpp).
#pragma once

#include "runtime/check_failure.hpp"

namespace runtime {

// Exit statuses: a complete run, and any failure that reaches the top.
inline constexpr int complete_run_status = 0;
inline constexpr int failed_run_status = 1;

// How long a failure's report may take, from its start to the end of the
// process: past it the process ends at once with failed_run_status, and
// standard error holds a prefix of the report. A reader that drains
// standard error within a second or two still gets the whole report; one
// that never reads cannot keep a failed run alive.
inline constexpr int report_deadline_seconds = 5;

// The run-time's finalisation: the end-of-run closing of the standard files.
// Only the first call does anything.
void finalize_runtime();

// Ends the run for a failure that nothing handled: finalises, writes
//   LF "raised " KIND [" : " MESSAGE] LF
// to stderr character by character (carriage returns left out), and exits
// with failed_run_status through exit().
//
// A write of the report that fails with a transient error is tried again
// once the device can take it: a full non-blocking standard error is waited
// for, as a blocking one would be, up to report_deadline_seconds after the
// report began (the finalisation included). At the first lasting error, or
// at the deadline, the rest of the report is left out, so what reaches
// stderr is always a prefix of it.
//
// One report a run, and a whole one:
// - a failure raised while the report's finalisation runs is left out, and
//   the report is of the first failure;
// - a second failure while the report is written (a fault in the stream's
//   own writing, a signal the process raises itself) completes it: the
//   rest goes straight to standard error's descriptor, past the stream,
//   and the process ends at once with failed_run_status. Only a device
//   that refuses the bytes leaves a prefix. Each character goes out once
//   wherever the second failure lands, but for the one case that
//   runtime/report_character.hpp names, where it may go out twice;
// - a failure while that rest goes out, or while the process exits, ends
//   the process at once with failed_run_status.
[[noreturn]] void last_chance_handler(const check_failure& failure) noexcept;
}  // namespace runtime
