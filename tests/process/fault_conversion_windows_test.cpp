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
  std::vector<windows_fault_case> cases{
      // IsBadReadPtr's own handler takes the access violation.
      {"is-bad-read-ptr", "IsBadReadPtr returned 1\n", "", 0},
      // STATUS_GUARD_PAGE_VIOLATION has no row of its own.
      {"guard-page", "", failure_report("PROGRAM_ERROR", "unhandled signal"), 1},
      // A fault while the report of a fault is written on the reserved
      // stack completes the report, past the stream, and ends the run with
      // status 1, never with the exception's code; the report's first
      // character is the one that faults.
      {"fault-in-fault-report", "", failure_report("PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"),
       1},
      {"fault-in-overflow-report", "", failure_report("STORAGE_ERROR", "EXCEPTION_STACK_OVERFLOW"),
       1},
      // The reserved stack has an inaccessible page below it: a report that
      // overruns it faults (and ends as above) instead of overwriting what
      // lies there.
      {"overrun-in-report", "an overrun of the reserved stack faults\n",
       failure_report("PROGRAM_ERROR", "unhandled signal"), 1},
  };
#if defined(__x86_64__)
  // The run's vectored handler takes a stack overflow before any frame: one
  // inside the run that would handle it is passed over.
  cases.push_back({"overflow-handled-by-frame", "",
                   failure_report("STORAGE_ERROR", "EXCEPTION_STACK_OVERFLOW"), 1});
#else
  // A frame inside the run that handles a stack overflow is honoured; and
  // the chain of records that a fault of the report is dispatched through
  // is one that SEHOP accepts.
  cases.push_back({"overflow-handled-by-frame", "overflow handled by a frame\n", "", 0});
  cases.push_back({"chain-in-report", "exception chain valid\n",
                   failure_report("PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"), 1});
#endif
  // A backtrace from inside the report reaches the faulting function, by
  // each way of walking: RtlCaptureStackBackTrace, which stops where a
  // frame leaves the thread's recorded stack bounds (they enclose both
  // stacks while the report runs); StackWalk64; on x86-64 the unwind data,
  // which describe the switch to the reserved stack; on 32-bit x86 the
  // frame pointers, which chain across it.
#if defined(__x86_64__)
  const std::vector<std::string> walks{"captured", "stack-walk", "unwound"};
#else
  const std::vector<std::string> walks{"captured", "stack-walk", "frame-chain"};
#endif
  for (const std::string& walk : walks) {
    cases.push_back({walk + "-backtrace-in-report", "the backtrace reaches the faulting function\n",
                     failure_report("PROGRAM_ERROR", "EXCEPTION_ACCESS_VIOLATION"), 1});
    cases.push_back({walk + "-backtrace-in-overflow-report",
                     "the backtrace reaches the faulting function\n",
                     failure_report("STORAGE_ERROR", "EXCEPTION_STACK_OVERFLOW"), 1});
  }
  return cases;
}

// The state the run sets up for its thread and process: a stack guarantee
// that covers an overflow's delivery and the handler, and no error dialog
// (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX),
// from before the static constructors run.
struct thread_state_case {
  std::string probe;
  std::string out;
};

void PrintTo(const thread_state_case& c, std::ostream* out) { *out << c.probe; }

class ThreadStateTest : public testing::TestWithParam<thread_state_case> {};

TEST_P(ThreadStateTest, IsSetUpByTheRun) {
  const auto run = run_child(probe, {.arguments = {GetParam().probe}});
  EXPECT_EQ(run.out, device_text(GetParam().out));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(States, ThreadStateTest,
                         testing::Values(thread_state_case{"stack-guarantee", "32768\n"},
                                         thread_state_case{"error-mode", "32771\n"},
                                         thread_state_case{"error-mode-in-constructors",
                                                           "32771\n"}),
                         [](const testing::TestParamInfo<thread_state_case>& info) {
                           std::string name = info.param.probe;
                           for (char& ch : name) {
                             if (ch == '-') ch = '_';
                           }
                           return name;
                         });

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

// A report that its standard error never takes (a full pipe that nobody
// reads) ends at the run's deadline, with exit status 1.
TEST(FailedRunDeadline, EndsAReportThatNobodyReads) {
  const auto run = run_child(probe, {.arguments = {"report-to-full-pipe"}, .timeout_seconds = 10});
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.exited) << "exception 0x" << std::hex << run.signal;
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_FALSE(run.timed_out);
}

}  // namespace
