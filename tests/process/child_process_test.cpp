// The child-process runner that the process tests stand on: what it
// promises the tests beyond the program's own behaviour.
#include "tests/support/child_process.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/support/device_text.hpp"
#include "tests/support/expected_report.hpp"
#include "tests/support/letters.hpp"

namespace {

using test_support::device_text;
using test_support::letters;
using test_support::run_child;
using test_support::sink;

const std::string probe = PROBE_PROGRAM;

// Larger than any pipe's buffer: the child gets all of it whether or not it
// reads, and a child that does not read cannot stall or end the runner.
TEST(ChildProcess, OffersWholeInput) {
  const std::string input = letters(300000);
  const auto run = run_child(probe, {.arguments = {"echo-input"}, .input = input});
  EXPECT_EQ(run.out, device_text(input + "\n"));
  EXPECT_EQ(run.exit_code, 0);
}

// A child that hangs with no stream to wait on is killed at its deadline.
TEST(ChildProcess, KillsChildPastDeadline) {
  const auto run = run_child(
      probe,
      {.arguments = {"hang"}, .out = sink::closed, .err = sink::closed, .timeout_seconds = 1});
  EXPECT_TRUE(run.timed_out);
  EXPECT_FALSE(run.exited);
}

#if !defined(_WIN32)
TEST(ChildProcess, LimitThatCannotBeSetEndsChildWith126) {
  const auto run = run_child(probe, {.arguments = {"message", "10"},
                                     .limits = {{test_support::limit_kind::file_size, 2, 1}}});
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exit_code, 126);
}

// The report is written a character at a time: the child blocks after the
// first 10 characters, and the signal ends it there.
TEST(ChildProcess, SignalsChildStalledOnStandardError) {
  const auto run = run_child(
      probe,
      {.arguments = {"message", "10"}, .stall_err_after = 10, .signal_when_stalled = SIGKILL});
  EXPECT_TRUE(run.stalled);
  EXPECT_EQ(run.err, test_support::failure_report("PROGRAM_ERROR", letters(10)).substr(0, 10));
  EXPECT_EQ(run.signal, SIGKILL);
}
#endif

}  // namespace
