#include "runtime/termination.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "runtime/fault_conversion.hpp"
#include "runtime/fault_report.hpp"
#include "runtime/standard_files.hpp"

namespace runtime {
namespace {

bool runtime_finalized = false;

// How far the run's one report has come. Every path that reports goes
// through it, the fault handler too, so it is changed only by exchange.
enum class report_stage : int { none, classifying, finalising, writing, ending };
std::atomic<report_stage> stage{report_stage::none};
static_assert(std::atomic<report_stage>::is_always_lock_free);

// The row of the fault being classified, for a fault of the classification.
processor_fault coarse_row = processor_fault::other;

// The failure being reported, on its reporter's frame (never unwound: the
// run ends there), and whether the reporter is the fault handler.
const check_failure* reported = nullptr;
bool reported_from_handler = false;

// How often one character of the report is tried when its write fails with
// a transient error.
constexpr int write_attempts = 100;

// Goes straight to stderr: the record of standard error is closed by now.
// False once a write has failed for good.
bool write_report_text(std::string_view text) noexcept {
  for (const char c : text) {
    if (c == '\r') {
      continue;
    }
    int attempt = 1;
    while (std::fputc(c, stderr) == EOF) {
      const int error = errno;
      if ((error != EAGAIN && error != EINTR) || attempt == write_attempts) {
        return false;
      }
      std::clearerr(stderr);
      ++attempt;
    }
  }
  return true;
}

void write_report(const check_failure& failure) noexcept {
  if (!write_report_text("\nraised ") || !write_report_text(printed_name(failure.kind()))) {
    return;
  }
  if (!failure.message().empty() &&
      (!write_report_text(" : ") || !write_report_text(failure.message()))) {
    return;
  }
  write_report_text("\n");
}

// Ends the process once the report is written: exit() runs the C library's
// exit processing, which is not safe in a signal handler, where _Exit()
// ends it at once.
[[noreturn]] void end_after_report(bool from_handler) noexcept {
  stage.store(report_stage::ending);
  if (from_handler) {
    std::_Exit(failed_run_status);
  }
  std::exit(failed_run_status);
}

// The stage is finalising: finalise, write the report, end.
[[noreturn]] void report_and_end(const check_failure& failure, bool from_handler) noexcept {
  reported = &failure;
  reported_from_handler = from_handler;
  finalize_runtime();
  stage.store(report_stage::writing);
  write_report(failure);
  end_after_report(from_handler);
}

// A failure or a fault while a report is under way (`current` is its
// stage): it never starts a second report. `in_handler` tells whether the
// fault handler is the caller.
[[noreturn]] void end_during_report(report_stage current, bool in_handler) noexcept {
  switch (current) {
    case report_stage::none:
    case report_stage::classifying:
      end_run_after_fault(coarse_row);
    case report_stage::finalising:
      stage.store(report_stage::writing);
      write_report(*reported);
      end_after_report(in_handler || reported_from_handler);
    case report_stage::writing:
      stage.store(report_stage::ending);
      std::_Exit(failed_run_status);
    case report_stage::ending:
      break;
  }
  end_process_now(failed_run_status);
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
  report_stage expected = report_stage::none;
  if (stage.compare_exchange_strong(expected, report_stage::finalising)) {
    report_and_end(failure, false);
  }
  end_during_report(expected, false);
}

void begin_fault_report(processor_fault coarse) noexcept {
  report_stage expected = report_stage::none;
  if (stage.compare_exchange_strong(expected, report_stage::classifying)) {
    coarse_row = coarse;
    return;
  }
  end_during_report(expected, true);
}

void end_run_after_fault(processor_fault fault) noexcept {
  stage.store(report_stage::finalising);
  const check_failure failure = fault_failure(fault);
  report_and_end(failure, true);
}

}  // namespace runtime
