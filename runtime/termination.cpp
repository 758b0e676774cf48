#include "runtime/termination.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runtime/fault_report.hpp"
#include "runtime/process_end.hpp"
#include "runtime/report_character.hpp"
#include "runtime/report_device.hpp"
#include "runtime/standard_files.hpp"
#include "runtime/text_output.hpp"

namespace runtime {
namespace {

bool runtime_finalized = false;

// How far the run's one report has come. Every path that reports goes
// through it, the fault handler too. A path claims the report by finding
// it at none, and only the holder moves it on: the one thread's handlers
// never return to the code they interrupt, so no claim is ever lost.
//  - classifying: the fault handler holds the report and classifies;
//  - reporting_first_row: the classification faulted, and the report is of
//    the row the notification gave;
//  - finalising: the report's text is composed and the finalisation runs;
//  - writing: the text goes out through the stream;
//  - completing: a second failure cut the writing short, and the rest goes
//    out straight to the device;
//  - ending: the process exits.
// The handler's atomics must take no lock. 32-bit arm before ARMv6 (the
// armel port's armv5te) has no exclusive access: its atomic operations call
// the kernel's user helpers, which take no lock and are safe in a handler,
// though the compiler cannot promise so at compile time.
#if defined(__arm__) && defined(__linux__) && __ARM_ARCH < 6
constexpr bool kernel_helper_atomics = true;
#else
constexpr bool kernel_helper_atomics = false;
#endif
template <typename T>
constexpr bool handler_safe_atomic = std::atomic<T>::is_always_lock_free || kernel_helper_atomics;

enum class report_stage : int {
  none,
  classifying,
  reporting_first_row,
  finalising,
  writing,
  completing,
  ending,
};
std::atomic<report_stage> stage{report_stage::none};
static_assert(handler_safe_atomic<report_stage>);

// The row that the first fault's notification gave, for a fault of its
// classification.
processor_fault first_fault_row = processor_fault::other;

// The run's report as it reaches stderr, carriage returns left out:
//   LF "raised " KIND [" : " MESSAGE] LF
// composed before any stage that writes it is published, and how much of
// it is out, so that a second failure can send the rest.
constexpr std::size_t longest_kind_name = 64;
constexpr std::size_t report_capacity = 1 + 7 + longest_kind_name + 3 + check_failure::capacity + 1;
char report_text[report_capacity];
std::size_t report_length = 0;
std::atomic<std::size_t> report_written{0};
static_assert(handler_safe_atomic<std::size_t>);

// Whether the report's holder is the fault handler, where exit() is not safe.
bool reported_from_handler = false;

void append_report(std::string_view text) noexcept {
  for (const char c : text) {
    if (c != '\r' && report_length < report_capacity) {
      report_text[report_length++] = c;
    }
  }
}

void compose_report(const check_failure& failure, bool from_handler) noexcept {
  report_length = 0;
  report_written.store(0);
  append_report("\nraised ");
  // Cut without substr, whose range check would link the C++ library's
  // exception machinery in.
  const std::string_view kind = printed_name(failure.kind());
  append_report({kind.data(), std::min(kind.size(), longest_kind_name)});
  if (!failure.message().empty()) {
    append_report(" : ");
    append_report(failure.message());
  }
  append_report("\n");
  reported_from_handler = from_handler;
}

// Writes the report's text, from where it stands, to stderr one character
// at a time (the record of standard error is closed by now), each counted
// exactly as it goes out (runtime/report_character.hpp). A transient error
// is waited out; at a lasting one the rest is left out.
void write_report() noexcept {
  while (report_written.load() < report_length) {
    const int error = report_character::put(stderr, report_text, report_written);
    if (error != 0 && !report_device::ready_to_retry(error)) {
      return;
    }
  }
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

// The report's text is composed and the stage is finalising: bound the
// rest of the run, finalise, write the report, end.
[[noreturn]] void finalise_report_and_end() noexcept {
  end_process_after(report_deadline_seconds, failed_run_status);
  finalize_runtime();
  stage.store(report_stage::writing);
  write_report();
  end_after_report(reported_from_handler);
}

// A second failure while the report is written: the stream may be what
// failed, so the rest goes straight to the device, and the process ends at
// once. A failure while that goes on ends it with no more (completing).
[[noreturn]] void complete_report_and_end() noexcept {
  stage.store(report_stage::completing);
  const std::size_t at = report_written.load();
  report_device::write_direct({report_text + at, report_length - at});
  stage.store(report_stage::ending);
  std::_Exit(failed_run_status);
}

// A failure or a fault while a report is under way (`current` is its
// stage): it never starts a second report. `in_handler` tells whether the
// fault handler is the caller. Each case ends the process; should one of
// them come back, the process ends here at once.
[[noreturn]] void end_during_report(report_stage current, bool in_handler) noexcept {
  switch (current) {
    case report_stage::none:
    case report_stage::classifying:
      stage.store(report_stage::reporting_first_row);
      end_run_after_fault(first_fault_row);
      break;
    case report_stage::reporting_first_row:
      // Forming even that report faulted: there is nothing left to write.
      stage.store(report_stage::ending);
      std::_Exit(failed_run_status);
      break;
    case report_stage::finalising:
      reported_from_handler = in_handler || reported_from_handler;
      stage.store(report_stage::writing);
      write_report();
      end_after_report(reported_from_handler);
      break;
    case report_stage::writing:
      complete_report_and_end();
      break;
    case report_stage::completing:
      stage.store(report_stage::ending);
      std::_Exit(failed_run_status);
      break;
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
  close_standard_files(terminate_line);
}

// The text is composed while no report is under way, and only then is the
// stage published: a signal of the run that comes in between finds no
// report yet and makes its own, and no path ever finds the finalising stage
// without its text. Nothing that interrupts this path returns to it.
void last_chance_handler(const check_failure& failure) noexcept {
  const report_stage current = stage.load();
  if (current != report_stage::none) {
    end_during_report(current, false);
  }
  compose_report(failure, false);
  stage.store(report_stage::finalising);
  finalise_report_and_end();
}

void begin_fault_report(processor_fault coarse) noexcept {
  report_stage expected = report_stage::none;
  if (stage.compare_exchange_strong(expected, report_stage::classifying)) {
    first_fault_row = coarse;
    return;
  }
  end_during_report(expected, true);
}

void end_run_after_fault(processor_fault fault) noexcept {
  compose_report(fault_failure(fault), true);
  stage.store(report_stage::finalising);
  finalise_report_and_end();
}

}  // namespace runtime
