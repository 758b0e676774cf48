// How a run ends: the once-only finalisation, and the one failure report of
// a run, whichever path reaches it first: a failure that travels to the top,
// std::terminate, or a processor fault.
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
// to stderr character by character (carriage returns left out, results not
// looked at), and exits with failed_run_status through exit(). When a report
// has already begun, ends the process at once with failed_run_status.
[[noreturn]] void last_chance_handler(const check_failure& failure) noexcept;

// Makes std::terminate end the run with a report: of the failure being
// raised when there is one (its exception could not be thrown), otherwise a
// program_error failure.
void install_terminate_handler() noexcept;

// The fault path, for the platform's fault handler.
//
// What the handler does with a notification once it has called
// begin_fault_report.
enum class fault_response {
  classify,  // work out the fault's row, then call end_run_after_fault
  resume,    // return from the handler: a report is under way
};

// Claims the run's one report for a notification of the platform's.
// `coarse` is the row the notification alone gives; `raised_by_instruction`
// is false for a signal that another process or the program sent.
// - The first notification of a run: classify.
// - A signal while a report is being classified or written: resume, so that
//   the report is finished.
// - A fault while the first one is being classified (the classification
//   itself faulted): does not return; reports `coarse` instead.
// - A fault while a report is being written: does not return; ends the
//   process at once with failed_run_status, so no second report begins.
fault_response begin_fault_report(processor_fault coarse, bool raised_by_instruction) noexcept;

// Ends the run from the fault handler with the report of `fault`: as
// last_chance_handler does, but through _Exit(), since exit() is not safe in
// a signal handler; with unbuffered streams nothing is left to flush.
[[noreturn]] void end_run_after_fault(processor_fault fault) noexcept;

}  // namespace runtime
