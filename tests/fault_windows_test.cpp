// Exceptions that only Windows raises: one that a system library handles
// leaves the run going, one that no handler takes ends it with its report,
// whatever its code; and a fault of the report made on the reserved stack.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/device_text.hpp"
#include "tests/support/expected_report.hpp"

namespace {

using test_support::device_text;
using test_support::failure_report;
using test_support::run_child;

const std::string probe = PROBE_PROGRAM;

struct windows_fault_case {
  std::string fault;
  std::string out;  // after "before the fault\n"
  std::string err;
  int exit_code;
};

class WindowsFaultTest : public testing::TestWithParam<windows_fault_case> {};

TEST_P(WindowsFaultTest, EndsAsExpected) {
  const windows_fault_case& c = GetParam();
  const auto run = run_child(probe, {.arguments = {"fault", c.fault}});
  EXPECT_EQ(run.out, device_text("before the fault\n" + c.out));
  EXPECT_EQ(run.err, device_text(c.err));
  EXPECT_TRUE(run.exited) << "exception 0x" << std::hex << run.signal;
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_FALSE(run.timed_out);
}

std::vector<windows_fault_case> windows_fault_cases() {
  return {
      // IsBadReadPtr's own handler takes the access violation.
      {"is-bad-read-ptr", "IsBadReadPtr returned 1\n", "", 0},
      // STATUS_GUARD_PAGE_VIOLATION has no row of its own.
      {"guard-page", "", failure_report("PROGRAM_ERROR", "unhandled signal"), 1},
      // A fault while the report of a fault is written on the reserved
      // stack ends the run with status 1, never with the exception's code;
      // the report's first character is the one that faults.
      {"fault-in-fault-report", "", "", 1},
      {"fault-in-overflow-report", "", "", 1},
  };
}

std::string case_name(const windows_fault_case& c) {
  std::string name = c.fault;
  for (char& ch : name) {
    if (ch == '-') ch = '_';
  }
  return name;
}

void PrintTo(const windows_fault_case& c, std::ostream* out) { *out << case_name(c); }

INSTANTIATE_TEST_SUITE_P(WindowsFaults, WindowsFaultTest, testing::ValuesIn(windows_fault_cases()),
                         [](const testing::TestParamInfo<windows_fault_case>& info) {
                           return case_name(info.param);
                         });

}  // namespace
