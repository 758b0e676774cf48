// The line output (runtime/text_output.hpp) as the device meets it: the
// writes of put_line and new_line, and a failed write as a device error.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/expected_report.hpp"
#include "tests/support/letters.hpp"
#include "tests/support/probe_run.hpp"

namespace {

using test_support::expect_failed_run;
using test_support::failure_report;
using test_support::letters;
using test_support::run_probe;
using test_support::sink;
using test_support::sink_available;

TEST(NewLine, WritesOneTerminatorAWrite) {
  if (!sink_available(sink::packets)) GTEST_SKIP() << "no packet sink on this platform";
  const auto run = run_probe({"terminators", "3"}, {.out = sink::packets});
  EXPECT_EQ(run.out, "\n\n\n");
  EXPECT_EQ(run.out_writes, (std::vector<std::size_t>{1, 1, 1}));
  EXPECT_EQ(run.exit_code, 0);
}

TEST(NewLine, FailedWriteIsDeviceErrorWithLocation) {
  if (!sink_available(sink::full_device)) GTEST_SKIP() << "no full device on this platform";
  expect_failed_run(run_probe({"terminators", "2"}, {.out = sink::full_device}), "",
                    failure_report("RUNTIME.TEXT_OUTPUT.DEVICE_ERROR", "text_output:69"));
}

// The writes of put_line, as packets of a SOCK_SEQPACKET socket: the same
// for a text given to it as for a line formed in place with room for the LF.
struct put_line_case {
  std::size_t length;
  std::vector<std::size_t> writes;
};

void PrintTo(const put_line_case& c, std::ostream* out) { *out << c.length; }

const std::string put_line_forms[] = {"put-line", "put-line-in-place"};

class PutLineTest : public testing::TestWithParam<std::tuple<std::string, put_line_case>> {};

TEST_P(PutLineTest, WritesLineInPieces) {
  if (!sink_available(sink::packets)) GTEST_SKIP() << "no packet sink on this platform";
  const auto& [form, c] = GetParam();
  const auto run = run_probe({form, std::to_string(c.length)}, {.out = sink::packets});
  EXPECT_EQ(run.out, letters(c.length) + "\n");
  EXPECT_EQ(run.out_writes, c.writes);
  EXPECT_EQ(run.exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, PutLineTest,
    testing::Combine(testing::ValuesIn(put_line_forms),
                     testing::Values(put_line_case{0, {1}}, put_line_case{7, {8}},
                                     put_line_case{512, {513}}, put_line_case{513, {1, 513}},
                                     put_line_case{2000, {1488, 513}})));

// A failed write of either form, the first piece of a long line or the only
// one of a short line, is a device error with the C library's text.
class PutLineFailureTest : public testing::TestWithParam<std::tuple<std::string, std::size_t>> {};

TEST_P(PutLineFailureTest, FailedWriteIsDeviceError) {
  if (!sink_available(sink::full_device)) GTEST_SKIP() << "no full device on this platform";
  const auto& [form, length] = GetParam();
  expect_failed_run(run_probe({form, std::to_string(length)}, {.out = sink::full_device}), "",
                    failure_report("RUNTIME.TEXT_OUTPUT.DEVICE_ERROR", "No space left on device"));
}

INSTANTIATE_TEST_SUITE_P(Lengths, PutLineFailureTest,
                         testing::Combine(testing::ValuesIn(put_line_forms),
                                          testing::Values(std::size_t{7}, std::size_t{2000})));

}  // namespace
