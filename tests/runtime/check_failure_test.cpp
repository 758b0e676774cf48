/*
 * Pins down how a failure's message is put together and cut at 200 characters. A table of cases
 * runs through one parameterized test, which builds a unit name of a chosen length and joins it
 * with a line number and a text; a separate test covers a message handed over complete. Comparing
 * whole strings shows what is dropped when space runs out.
 */
#include "runtime/check_failure.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using runtime::check_failure;
using runtime::failure_kind;

struct located_case {
  const char* name;
  // Given as a length, not a string, because the cases turn on how many of the 200 characters the
  // name uses up.
  std::size_t unit_length;
  unsigned line;
  std::string text;
  std::string expected;
};

void PrintTo(const located_case& c, std::ostream* out) { *out << c.name; }

class LocatedTest : public testing::TestWithParam<located_case> {};

TEST_P(LocatedTest, FormsMessageWithinCapacity) {
  const located_case& c = GetParam();
  const check_failure failure = check_failure::located(
      failure_kind::constraint_error, std::string(c.unit_length, 'u'), c.line, c.text);
  EXPECT_EQ(failure.message(), c.expected);
  EXPECT_LE(failure.message().size(), check_failure::capacity);
}

std::string units(std::size_t n) { return std::string(n, 'u'); }

// The last row traced: 190 for the name and 3 for ":21" make 193, so the text gets the remaining
// 7, which are a blank, "range" and another blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocatedTest,
    testing::Values(located_case{"with_text", 2, 21, "range check failed",
                                 "uu:21 range check failed"},
                    located_case{"without_text", 11, 7, "", "uuuuuuuuuuu:7"},
                    located_case{"line_zero", 1, 0, "", "u:0"},
                    // A name of 196 leaves no room for the blank after ":21".
                    located_case{"name_196", 196, 21, "range check failed", units(196) + ":21"},
                    // 197 fills the capacity with ":21" exactly.
                    located_case{"name_197", 197, 21, "range check failed", units(197) + ":21"},
                    // 198 leaves no room for all of ":21"; the blank and one character do fit.
                    located_case{"name_198", 198, 21, "range check failed", units(198) + " r"},
                    located_case{"name_199", 199, 21, "range check failed", units(199)},
                    located_case{"name_over_capacity", 250, 21, "range check failed", units(200)},
                    located_case{"text_cut_at_capacity", 190, 21, "range check failed",
                                 units(190) + ":21 range "}),
    [](const testing::TestParamInfo<located_case>& info) { return std::string(info.param.name); });

// Lengths 250, 200 and 0: one past the limit is cut, one exactly at it stays whole, and an empty
// one stays empty.
TEST(CheckFailure, KeepsFirst200CharactersOfReadyMadeMessage) {
  const std::string long_message(250, 'm');
  EXPECT_EQ(check_failure(failure_kind::program_error, long_message).message(),
            long_message.substr(0, 200));
  const std::string full(200, 'f');
  EXPECT_EQ(check_failure(failure_kind::program_error, full).message(), full);
  EXPECT_EQ(check_failure(failure_kind::program_error, "").message(), "");
}

}  // namespace
