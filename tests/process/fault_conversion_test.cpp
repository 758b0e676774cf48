// Processor faults in the middle of a run end it like any failure: the
// report on standard error, exit status 1, standard output kept.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/child_command.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/device_text.hpp"
#include "tests/support/expected_report.hpp"
#if !defined(_WIN32)
#include "tests/support/processor_rows.hpp"
#endif

namespace {

using test_support::device_text;
using test_support::failure_report;
using test_support::run_child;

const std::string probe = PROBE_PROGRAM;

struct fault_case {
  std::string fault;
  std::string kind;
  std::string message;
  bool unlimited_stack = false;
  // Why the fault cannot be raised on this processor, when it cannot.
  std::string not_raised_here{};
};

class FaultTest : public testing::TestWithParam<fault_case> {};

TEST_P(FaultTest, EndsRunWithReport) {
  const fault_case& c = GetParam();
  if (!c.not_raised_here.empty()) GTEST_SKIP() << c.not_raised_here;
  if (c.unlimited_stack && test_support::children_emulated()) {
    GTEST_SKIP()
        << "the emulator keeps the stack limit it started with: a child's setrlimit is not applied";
  }
#if !defined(_WIN32)
  const std::string limit = test_support::emulator_limit(c.fault);
  if (!limit.empty()) GTEST_SKIP() << limit;
#endif
  const auto run =
      run_child(probe, {.arguments = {"fault", c.fault}, .unlimited_stack = c.unlimited_stack});
  EXPECT_EQ(run.out, device_text("before the fault\n"));
  EXPECT_EQ(run.err, device_text(failure_report(c.kind, c.message)));
  EXPECT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_FALSE(run.timed_out);
}

#if defined(_WIN32)
// Wine's ntdll exports its version; Windows' does not.
bool running_under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#endif

const std::string access_violation = "EXCEPTION_ACCESS_VIOLATION";
const std::string erroneous_access = "stack overflow (or erroneous memory access)";

#if !defined(_WIN32)
fault_case from_row(const test_support::fault_row& row) {
  return {row.fault, row.kind, row.message, false, row.not_raised_here};
}
#endif

std::vector<fault_case> fault_cases() {
#if defined(_WIN32)
  const std::string no_division_trap;
#else
  const test_support::processor_rows& processor = test_support::this_processor();
  const std::string no_division_trap = processor.no_division_trap;
#endif
  std::vector<fault_case> cases{
      {"divide-by-zero", "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO", false,
       no_division_trap},
      {"stack-overflow", "STORAGE_ERROR", "EXCEPTION_STACK_OVERFLOW"},
      {"null-read", "PROGRAM_ERROR", access_violation},
      {"c-library-null-read", "PROGRAM_ERROR", access_violation},
      {"read-only-write", "PROGRAM_ERROR", access_violation},
      {"no-access-read-below-no-access", "PROGRAM_ERROR", access_violation},
      // An aligned address with a readable page above it.
      {"read-only-write-below-readable", "STORAGE_ERROR", erroneous_access},
      {"no-access-read-below-readable", "STORAGE_ERROR", erroneous_access},
      {"odd-no-access-read-below-readable", "PROGRAM_ERROR", access_violation},
      // A failure raised where no exception may leave ends the run there.
      {"failure-through-noexcept", "CONSTRAINT_ERROR", "kept"},
  };
#if defined(_WIN32)
  // Wine clears the alignment-check flag and repeats a misaligned access,
  // which then succeeds: no misaligned-read case.
  cases.insert(
      cases.end(),
      {
          // Windows raises EXCEPTION_INT_OVERFLOW for INT_MIN / -1; Wine
          // reports it as a division by zero.
          {"divide-overflow", "CONSTRAINT_ERROR",
           running_under_wine() ? "EXCEPTION_INT_DIVIDE_BY_ZERO" : "EXCEPTION_INT_OVERFLOW"},
          {"privileged-instruction", "PROGRAM_ERROR", "EXCEPTION_PRIV_INSTRUCTION"},
          {"overflow-trap", "CONSTRAINT_ERROR", "EXCEPTION_INT_OVERFLOW"},
          {"single-step", "PROGRAM_ERROR", "EXCEPTION_SINGLE_STEP"},
          {"illegal-instruction", "PROGRAM_ERROR", "unhandled signal"},
          {"breakpoint", "PROGRAM_ERROR", "unhandled signal"},
          // An error code that the table has no row for, and one that it has.
          {"raise-exception", "PROGRAM_ERROR", "unhandled signal"},
          {"noncontinuable", "PROGRAM_ERROR", "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
      });
#else
  cases.insert(cases.end(),
               {
                   {"stack-overflow", "STORAGE_ERROR", "EXCEPTION_STACK_OVERFLOW", true},
                   // Signals that the process raises itself, for a failure of its
                   // own: a fault signal, the CPU limit's, abort's.
                   {"raise-segv", "PROGRAM_ERROR", "unhandled signal"},
                   {"kill-segv", "PROGRAM_ERROR", "unhandled signal"},
                   {"raise-xcpu", "PROGRAM_ERROR", "unhandled signal"},
                   {"abort", "PROGRAM_ERROR", "unhandled signal"},
                   // A fault while the first one is classified: the first is
                   // reported with the row its signal gives.
                   {"fault-in-classification", "PROGRAM_ERROR", access_violation},
               });
  // The processor's own rows, from its file; one of a fault above replaces
  // its row (a processor that checks alignment first, say).
  cases.push_back(from_row(processor.divide_overflow));
  for (const test_support::fault_row& row : processor.faults) {
    const auto same = std::find_if(cases.begin(), cases.end(),
                                   [&](const fault_case& c) { return c.fault == row.fault; });
    if (same != cases.end()) {
      *same = from_row(row);
    } else {
      cases.push_back(from_row(row));
    }
  }
#endif
  return cases;
}

std::string case_name(const fault_case& c) {
  std::string name = c.fault + (c.unlimited_stack ? "_unlimited_stack" : "");
  for (char& ch : name) {
    if (ch == '-') ch = '_';
  }
  return name;
}

void PrintTo(const fault_case& c, std::ostream* out) { *out << case_name(c); }

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, testing::ValuesIn(fault_cases()),
                         [](const testing::TestParamInfo<fault_case>& info) {
                           return case_name(info.param);
                         });

}  // namespace
