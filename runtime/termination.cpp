#include "runtime/termination.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "runtime/standard_files.hpp"

namespace runtime {
namespace {

bool runtime_finalized = false;

// Goes straight to stderr: the record of standard error is closed by now.
void write_report_text(std::string_view text) noexcept {
  for (const char c : text) {
    if (c != '\r') {
      std::fputc(c, stderr);
    }
  }
}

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

}  // namespace

void finalize_runtime() {
  if (runtime_finalized) {
    return;
  }
  runtime_finalized = true;
  close_standard_files();
}

void last_chance_handler(const check_failure& failure) noexcept {
  finalize_and_report(failure);
  std::exit(failed_run_status);
}

void end_run_after_fault(const check_failure& failure) noexcept {
  finalize_and_report(failure);
  std::_Exit(failed_run_status);
}

}  // namespace runtime
