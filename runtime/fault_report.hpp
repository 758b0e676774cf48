// The report gate's side for the platform's fault handler: the fault path
// of the run's one report (runtime/termination.hpp holds the other side).
// Only the platform's fault conversion includes it.
#pragma once

#include "runtime/fault_table.hpp"

namespace runtime {

// Claims the run's one report for a fault of the run: a fault of an
// instruction, or a signal that the process raised itself. `coarse` is the
// row the notification alone gives. Returns only for the run's first
// notification, which the handler then classifies and passes to
// end_run_after_fault. Otherwise it ends the process:
// - while the first fault is being classified (the classification itself
//   faulted): with the report of `coarse` as that first fault gave it;
// - while a report's finalisation runs: with that report;
// - while a report is written: with the rest of that report, written
//   straight to the device (see last_chance_handler);
// - while that rest is written: at once, with failed_run_status;
// - while the process exits: at once, through end_process_now, since the
//   usual way out has itself failed.
void begin_fault_report(processor_fault coarse) noexcept;

// Ends the run from the fault handler with the report of `fault`: as
// last_chance_handler does, but through _Exit(), since exit() is not safe in
// a signal handler; with unbuffered streams nothing is left to flush.
[[noreturn]] void end_run_after_fault(processor_fault fault) noexcept;

}  // namespace runtime
