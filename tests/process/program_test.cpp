// The program as its users run it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/child_process.hpp"
#include "tests/support/device_text.hpp"
#include "tests/support/expected_report.hpp"

namespace {

using test_support::child_options;
using test_support::device_text;
using test_support::report_head;
using test_support::run_child;
using test_support::sink;
using test_support::sink_available;

const std::string program = SUM_MAX_PROGRAM;
const std::string complete_report = report_head(19);

TEST(Program, WritesTheWholeReportAndExitsZero) {
  const auto run = run_child(program);
  EXPECT_EQ(run.out, device_text(complete_report));
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_code, 0);
}

// Each line is one write with its LF; the empty lines are one LF each.
TEST(Program, WritesEachLineInOneWrite) {
  if (!sink_available(sink::packets)) GTEST_SKIP() << "no packet sink on this platform";
  const auto run = run_child(program, {.out = sink::packets});
  EXPECT_EQ(run.out, complete_report);
  ASSERT_EQ(run.out_writes.size(), 19u);
  for (std::size_t i = 0; i < 19; ++i) {
    EXPECT_EQ(run.out_writes[i], test_support::report_lines[i].size() + 1) << "line " << i + 1;
  }
  EXPECT_EQ(run.exit_code, 0);
}

TEST(Program, IgnoresArgumentsAndInput) {
  const auto run =
      run_child(program, {.arguments = {"--help", "-x", "T1"}, .input = "1 2 3\n\x04"});
  EXPECT_EQ(run.out, device_text(complete_report));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
}

// A standard output that cannot be written ends the run at its first line
// with a device error; the process is never ended by a signal.
struct failed_output_case {
  const char* name;
  sink out;
  std::string error_text;
};

void PrintTo(const failed_output_case& c, std::ostream* out) { *out << c.name; }

class FailedOutputTest : public testing::TestWithParam<failed_output_case> {};

// Without SIGPIPE, Wine's C library reports the write to a pipe without a
// reader (ERROR_PIPE_NOT_CONNECTED) as EINVAL.
#if defined(_WIN32)
const std::string broken_pipe_error = "Invalid argument";
#else
const std::string broken_pipe_error = "Broken pipe";
#endif

TEST_P(FailedOutputTest, ReportsDeviceErrorAndExitsOne) {
  if (!sink_available(GetParam().out)) GTEST_SKIP() << "no such sink on this platform";
  const auto run = run_child(program, {.out = GetParam().out});
  EXPECT_EQ(run.err, device_text(test_support::failure_report("RUNTIME.TEXT_OUTPUT.DEVICE_ERROR",
                                                              GetParam().error_text)));
  EXPECT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exit_code, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FailedOutputTest,
    testing::Values(failed_output_case{"full_device", sink::full_device, "No space left on device"},
                    failed_output_case{"closed", sink::closed, "Bad file descriptor"},
                    failed_output_case{"broken_pipe", sink::broken_pipe, broken_pipe_error}),
    [](const testing::TestParamInfo<failed_output_case>& info) {
      return std::string(info.param.name);
    });

}  // namespace
