// How a run ends: the once-only finalisation, and the one failure report of
// a run, whichever path reaches it first: a failure raised by the program,
// or a fault of the run that the platform's handler notices.
#pragma once

#include "runtime/check_failure.hpp"
#include "runtime/fault_table.hpp"

namespace runtime {

// Exit statuses: a complete run, and any failure that reaches the top.
inline constexpr int complete_run_status = 0;
inline constexpr int failed_run_status = 1;

// The run-time's finalisation: the end-of-run closing of the standard files.
// Only the first call does anything.
void finalize_runtime();

// Ends the run for a failure that nothing handled: finalises, writes
//   LF "raised " KIND [" : " MESSAGE] LF
// to stderr character by character (carriage returns left out), and exits
// with failed_run_status through exit().
//
// A write of the report that fails with a transient error (EAGAIN, EINTR)
// is tried again a few times; at the first lasting error the rest of the
// report is left out, so what reaches stderr is always a prefix of it.
//
// One report a run: a failure raised while the report's finalisation runs
// is left out, and the report is of the first failure; one raised while the
// report is written, or while the process exits, ends the process at once
// with failed_run_status.
[[noreturn]] void last_chance_handler(const check_failure& failure) noexcept;

// The fault path, for the platform's fault handler.
//
// Claims the run's one report for a fault of the run: a fault of an
// instruction, or a signal that the process raised itself. `coarse` is the
// row the notification alone gives. Returns only for the run's first
// notification, which the handler then classifies and passes to
// end_run_after_fault. Otherwise it ends the process:
// - while the first fault is being classified (the classification itself
//   faulted): with the report of `coarse` as that first fault gave it;
// - while a report's finalisation runs: with that report;
// - while a report is written: at once, with failed_run_status;
// - while the process exits: at once, through end_process_now, since the
//   usual way out has itself failed.
void begin_fault_report(processor_fault coarse) noexcept;

// Ends the run from the fault handler with the report of `fault`: as
// last_chance_handler does, but through _Exit(), since exit() is not safe in
// a signal handler; with unbuffered streams nothing is left to flush.
[[noreturn]] void end_run_after_fault(processor_fault fault) noexcept;

}  // namespace runtime
