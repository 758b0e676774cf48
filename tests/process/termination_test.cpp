// Failures that reach the top (runtime/termination.hpp): the report on
// standard error, the once-only finalisation, the exit status, and
// standard output as it stood.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/device_text.hpp"
#include "tests/support/expected_report.hpp"
#include "tests/support/letters.hpp"
#include "tests/support/probe_run.hpp"

namespace {

using test_support::child_options;
using test_support::device_text;
using test_support::expect_failed_run;
using test_support::failure_report;
using test_support::letters;
using test_support::report_head;
using test_support::run_child;
using test_support::run_probe;
using test_support::sink;
using test_support::sink_available;

// A check failing in test k leaves the blocks before it and its heading.
struct check_case {
  std::string check;
  int test;
};

void PrintTo(const check_case& c, std::ostream* out) { *out << c.check << ' ' << c.test; }

class FailedCheckTest : public testing::TestWithParam<check_case> {};

TEST_P(FailedCheckTest, KeepsLinesBeforeAndReportsCheck) {
  const check_case& c = GetParam();
  const auto run = run_probe({"report", c.check, std::to_string(c.test)});
  const std::string message =
      c.check == "index" ? "sm:16 range check failed" : "sm:21 range check failed";
  expect_failed_run(run, report_head(4 * static_cast<std::size_t>(c.test) - 3),
                    failure_report("CONSTRAINT_ERROR", message));
}

INSTANTIATE_TEST_SUITE_P(Tests, FailedCheckTest,
                         testing::Values(check_case{"sum", 1}, check_case{"sum", 2},
                                         check_case{"sum", 3}, check_case{"sum", 4},
                                         check_case{"sum", 5}, check_case{"index", 1},
                                         check_case{"index", 2}, check_case{"index", 3},
                                         check_case{"index", 4}, check_case{"index", 5}),
                         [](const testing::TestParamInfo<check_case>& info) {
                           return info.param.check + std::to_string(info.param.test);
                         });

// The report follows the last line written; its leading LF leaves one empty
// line between them.
TEST(FailedCheck, SharedStreamsInterleaveInOrder) {
  const auto run =
      run_probe({"report", "sum", "3"}, {.out = sink::shared_file, .err = sink::shared_file});
  EXPECT_EQ(run.out,
            device_text(report_head(9) + "\nraised CONSTRAINT_ERROR : sm:21 range check failed\n"));
  EXPECT_EQ(run.exit_code, 1);
}

// A closed standard error loses the report and nothing else: standard
// output and the exit status are those of the same run with it open.
struct closed_error_case {
  const char* name;
  std::string program;
  std::vector<std::string> arguments;
  sink out;
  std::string out_text;  // what standard output holds, when it is a pipe
  int exit_code;
};

void PrintTo(const closed_error_case& c, std::ostream* out) { *out << c.name; }

class ClosedStandardErrorTest : public testing::TestWithParam<closed_error_case> {};

TEST_P(ClosedStandardErrorTest, LosesReportOnly) {
  const closed_error_case& c = GetParam();
  if (!sink_available(c.out)) GTEST_SKIP() << "no such sink on this platform";
  const auto run =
      run_child(c.program, {.arguments = c.arguments, .out = c.out, .err = sink::closed});
  EXPECT_EQ(run.out, device_text(c.out_text));
  EXPECT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exit_code, c.exit_code);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ClosedStandardErrorTest,
    testing::Values(
        closed_error_case{"complete_run", SUM_MAX_PROGRAM, {}, sink::pipe, report_head(19), 0},
        closed_error_case{"failed_output", SUM_MAX_PROGRAM, {}, sink::full_device, "", 1},
        closed_error_case{"failed_check",
                          PROBE_PROGRAM,
                          {"report", "index", "2"},
                          sink::pipe,
                          report_head(5),
                          1}),
    [](const testing::TestParamInfo<closed_error_case>& info) {
      return std::string(info.param.name);
    });

// The message as the report prints it.
struct message_case {
  const char* name;
  std::vector<std::string> arguments;
  std::string out;
  std::string err;
};

void PrintTo(const message_case& c, std::ostream* out) { *out << c.name; }

class MessageTest : public testing::TestWithParam<message_case> {};

TEST_P(MessageTest, ReportsMessage) {
  expect_failed_run(run_probe(GetParam().arguments), GetParam().out, GetParam().err);
}

const std::string before = "before\n";

INSTANTIATE_TEST_SUITE_P(
    Messages, MessageTest,
    testing::Values(
        message_case{"located_name_196",
                     {"located", "196", "21", "range check failed"},
                     before,
                     failure_report("CONSTRAINT_ERROR", std::string(196, 'u') + ":21")},
        message_case{"located_name_197",
                     {"located", "197", "21", "range check failed"},
                     before,
                     failure_report("CONSTRAINT_ERROR", std::string(197, 'u') + ":21")},
        message_case{"located_name_198",
                     {"located", "198", "21", "range check failed"},
                     before,
                     failure_report("CONSTRAINT_ERROR", std::string(198, 'u') + " r")},
        message_case{"message_200_whole",
                     {"message", "200"},
                     "",
                     failure_report("PROGRAM_ERROR", letters(200))},
        message_case{"message_250_cut",
                     {"message", "250"},
                     "",
                     failure_report("PROGRAM_ERROR", letters(200))},
        message_case{"empty_message", {"message-text", ""}, "", "\nraised PROGRAM_ERROR\n"},
        message_case{"carriage_return_left_out",
                     {"message-text", "one\rtwo\r"},
                     "",
                     failure_report("PROGRAM_ERROR", "onetwo")},
        // new_line refuses a count below 1 before writing anything.
        message_case{"new_line_count_0",
                     {"new-line", "0"},
                     before,
                     failure_report("CONSTRAINT_ERROR", "text_output:64 explicit raise")},
        message_case{"new_line_count_negative",
                     {"new-line", "-3"},
                     before,
                     failure_report("CONSTRAINT_ERROR", "text_output:64 explicit raise")},
        // A failure after an explicit finalisation: the report, and nothing more.
        message_case{"finalize_then_fail",
                     {"finalize-then-fail"},
                     before,
                     failure_report("CONSTRAINT_ERROR", "after finalisation")}),
    [](const testing::TestParamInfo<message_case>& info) { return std::string(info.param.name); });

// Three finalisations with an unfinished line before each of the first two:
// one line terminator in all.
TEST(Finalisation, SecondCallDoesNothing) {
  const auto run = run_probe({"finalize-twice"});
  EXPECT_EQ(run.out, device_text("before\nafter"));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_code, 0);
}

// Each kind of failure under its printed name, as the report of a run
// gives it.
struct kind_case {
  std::string kind;
  std::string printed_name;
};

void PrintTo(const kind_case& c, std::ostream* out) { *out << c.kind; }

class FailureKindTest : public testing::TestWithParam<kind_case> {};

TEST_P(FailureKindTest, ReportPrintsName) {
  expect_failed_run(run_probe({"kind", GetParam().kind}), before,
                    failure_report(GetParam().printed_name, "raised by the probe"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FailureKindTest,
    testing::Values(kind_case{"constraint_error", "CONSTRAINT_ERROR"},
                    kind_case{"program_error", "PROGRAM_ERROR"},
                    kind_case{"storage_error", "STORAGE_ERROR"},
                    kind_case{"device_error", "RUNTIME.TEXT_OUTPUT.DEVICE_ERROR"}),
    [](const testing::TestParamInfo<kind_case>& info) { return info.param.kind; });

}  // namespace
