// A program on the run-time support that ends the way its first argument
// asks: a failed check in the report, a failure with a given message, a
// failed write, or a processor fault. It runs through the same program entry
// as the system, so its tests see what a user of the system would.
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "driver/driver.hpp"
#include "runtime/check_failure.hpp"
#include "runtime/program.hpp"
#include "runtime/raise.hpp"
#include "runtime/standard_files.hpp"
#include "runtime/termination.hpp"
#include "runtime/text_output.hpp"
#include "tests/probe/probe_faults.hpp"
#include "tests/support/letters.hpp"

namespace {

using runtime::check_failure;
using runtime::failure_kind;
using runtime::raise_failure;
using test_support::letters;

std::string_view argument(int index) {
  const runtime::command_line& line = runtime::program_command_line();
  return index < line.argument_count ? line.arguments[index] : "";
}

int number_argument(int index) { return std::atoi(std::string(argument(index)).c_str()); }

// The report of the five tests, with test `broken` (1 to 5) failing the
// index check or the sum check.
void report_with_broken_test(std::string_view check, int broken) {
  static constexpr std::array<std::int32_t, 1> t1{3};
  static constexpr std::array<std::int32_t, 2> t2a{4, 9};
  static constexpr std::array<std::int32_t, 2> t2b{99, 32};
  static constexpr std::array<std::int32_t, 10> t3{9, 5, 0, 2, 7, 3, 2, 1, 10, 6};
  std::array<std::int32_t, 100> t4;
  t4.fill(1000);
  std::array<driver::test_case, 5> tests{{
      {"Test T1", {1, 1, t1.data()}},
      {"Test T2a", {1, 2, t2a.data()}},
      {"Test T2b", {1, 2, t2b.data()}},
      {"Test T3", {1, 10, t3.data()}},
      {"Test T4", {1, 100, t4.data()}},
  }};
  static constexpr std::int32_t minus_one = -1;
  sm::vector& vector = tests.at(static_cast<std::size_t>(broken - 1)).vector;
  if (check == "index") {
    vector.first = 0;  // bounds 0 .. last
  } else {
    // One element more than the sum range allows, at the end of the vector.
    t4[99] = 1001;
    vector = broken == 5 ? sm::vector{1, 100, t4.data()} : sm::vector{1, 1, &minus_one};
  }
  driver::report(tests);
}

failure_kind failure_kind_named(std::string_view name) {
  if (name == "constraint_error") return failure_kind::constraint_error;
  if (name == "program_error") return failure_kind::program_error;
  if (name == "storage_error") return failure_kind::storage_error;
  if (name == "device_error") return failure_kind::device_error;
  raise_failure(check_failure(failure_kind::program_error, "unknown failure kind"));
}

// Leaves standard output in the middle of a line: `text` written past the
// run-time's line operations, and the record's column where it now stands.
void put_unfinished_line(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  runtime::standard_output().column = 1 + static_cast<int>(text.size());
}

void probe_main() {
  const std::string_view what = argument(1);
  if (what == "report") {
    report_with_broken_test(argument(2), number_argument(3));
  } else if (what == "put-line") {
    runtime::put_line(letters(static_cast<std::size_t>(number_argument(2))));
  } else if (what == "put-line-in-place") {
    // The letters and one character more, the room for the LF.
    std::string line = letters(static_cast<std::size_t>(number_argument(2))) + '#';
    runtime::put_line_in_place({line.data(), line.size()});
  } else if (what == "new-line") {
    runtime::put_line("before");
    runtime::new_line(number_argument(2));
  } else if (what == "terminators") {
    runtime::new_line(number_argument(2));
  } else if (what == "located") {
    runtime::put_line("before");
    raise_failure(
        check_failure::located(failure_kind::constraint_error,
                               std::string(static_cast<std::size_t>(number_argument(2)), 'u'),
                               static_cast<unsigned>(number_argument(3)), argument(4)));
  } else if (what == "message") {
    raise_failure(check_failure(failure_kind::program_error,
                                letters(static_cast<std::size_t>(number_argument(2)))));
  } else if (what == "kind") {
    runtime::put_line("before");
    raise_failure(check_failure(failure_kind_named(argument(2)), "raised by the probe"));
  } else if (what == "message-text") {
    raise_failure(check_failure(failure_kind::program_error, argument(2)));
  } else if (what == "finalize-twice") {
    // The first finalisation ends the unfinished line. Opening the standard
    // files again puts their records back in the list of open files, so
    // that only the once-only finalisation keeps the second call, and the
    // one at the end of the run, from ending the next line too.
    put_unfinished_line("before");
    runtime::finalize_runtime();
    runtime::initialize_standard_files();
    put_unfinished_line("after");
    runtime::finalize_runtime();
  } else if (what == "echo-input") {
    std::string input;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
      input.append(buffer, n);
    runtime::put_line(input);
  } else if (what == "hang") {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  } else if (what == "finalize-then-fail") {
    runtime::put_line("before");
    runtime::finalize_runtime();
    raise_failure(check_failure(failure_kind::constraint_error, "after finalisation"));
  } else if (what == "fault") {
    runtime::put_line("before the fault");
    probe::raise_fault(argument(2));
  } else if (!probe::platform::run_platform_probe(what, argument(2), argument(3), argument(4))) {
    raise_failure(check_failure(failure_kind::program_error, "unknown probe"));
  }
}

}  // namespace

int main(int argc, char** argv, char** envp) {
  return runtime::run_program(argc, argv, envp, probe_main);
}
