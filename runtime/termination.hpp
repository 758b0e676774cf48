// How a run ends: the once-only finalisation, and the unhandled-failure
// report for a failure that reaches the top.
#pragma once

#include "runtime/check_failure.hpp"

namespace runtime {

// Exit statuses: a complete run, and any failure that reaches the top.
inline constexpr int complete_run_status = 0;
inline constexpr int failed_run_status = 1;

// The run-time's finalisation: the end-of-run closing of the standard files.
// Only the first call does anything.
void finalize_runtime();

// Ends the run for a failure that nothing handled: finalises, writes
//   LF "raised " KIND [" : " MESSAGE] LF
// to stderr character by character (carriage returns left out, results not
// looked at), and exits with failed_run_status through exit().
[[noreturn]] void last_chance_handler(const check_failure& failure) noexcept;

// The same for a processor fault, from inside the fault handler: ends the
// process with _Exit(), since exit() is not safe there. With unbuffered
// streams nothing is left to flush.
[[noreturn]] void end_run_after_fault(const check_failure& failure) noexcept;

}  // namespace runtime
