#include "runtime/termination.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "runtime/raise.hpp"
#include "runtime/standard_files.hpp"

namespace runtime {
namespace {

bool runtime_finalized = false;

// How far the run's one report has come. Every path that reports goes
// through it, the fault handler too, so it is changed only by exchange.
enum class report_stage : int { none, classifying, writing };
std::atomic<report_stage> stage{report_stage::none};
static_assert(std::atomic<report_stage>::is_always_lock_free);

// The row of the fault being classified, for a fault of the classification.
processor_fault coarse_row = processor_fault::other;

// Goes straight to stderr: the record of standard error is closed by now.
void write_report_text(std::string_view text) noexcept {
  for (const char c : text) {
    if (c != '\r') {
      std::fputc(c, stderr);
    }
  }
}

// Finalises and writes the report; the caller holds the writing stage.
void finalize_and_report(const check_failure& failure) noexcept {
  try {
    finalize_runtime();
  } catch (...) {
    // A failure while finalising is lost: the report is about the first one.
  }
  write_report_text("\nraised ");
  write_report_text(printed_name(failure.kind()));
  if (!failure.message().empty()) {
    write_report_text(" : ");
    write_report_text(failure.message());
  }
  write_report_text("\n");
}

[[noreturn]] void on_terminate() noexcept {
  const check_failure* raised = raised_failure();
  last_chance_handler(
      raised != nullptr ? *raised : check_failure(failure_kind::program_error, "terminate called"));
}

}  // namespace

void finalize_runtime() {
  if (runtime_finalized) {
    return;
  }
  runtime_finalized = true;
  close_standard_files();
}

void last_chance_handler(const check_failure& failure) noexcept {
  // A copy: `failure` may be the kept raised failure, which a failure while
  // finalising would replace.
  const check_failure reported = failure;  // NOLINT(performance-unnecessary-copy-initialization)
  if (stage.exchange(report_stage::writing) != report_stage::none) {
    std::_Exit(failed_run_status);
  }
  finalize_and_report(reported);
  std::exit(failed_run_status);
}

void install_terminate_handler() noexcept { std::set_terminate(on_terminate); }

fault_response begin_fault_report(processor_fault coarse, bool raised_by_instruction) noexcept {
  report_stage expected = report_stage::none;
  if (stage.compare_exchange_strong(expected, report_stage::classifying)) {
    coarse_row = coarse;
    return fault_response::classify;
  }
  if (!raised_by_instruction) {
    return fault_response::resume;
  }
  if (expected == report_stage::classifying) {
    end_run_after_fault(coarse_row);
  }
  std::_Exit(failed_run_status);
}

void end_run_after_fault(processor_fault fault) noexcept {
  stage.store(report_stage::writing);
  finalize_and_report(fault_failure(fault));
  std::_Exit(failed_run_status);
}

}  // namespace runtime
