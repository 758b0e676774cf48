#include "sm/sm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "runtime/check_failure.hpp"
#include "tests/support/raised_failure.hpp"

namespace {

constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32_min = std::numeric_limits<std::int32_t>::min();

const std::string index_failure = "sm:16 range check failed";
const std::string sum_failure = "sm:21 range check failed";

// What sum_max gives for one vector: a result, or the message it raises.
struct outcome {
  std::optional<sm::sum_max_result> result;
  std::string failure;
};

outcome run(std::int32_t first, std::int32_t last, const std::vector<std::int32_t>& elements) {
  sm::sum_max_result result{};
  const std::optional<runtime::check_failure> failure = test_support::raised_by([&] {
    result = sm::sum_max({first, last, elements.data()});
  });
  if (!failure) {
    return {result, {}};
  }
  EXPECT_EQ(failure->kind(), runtime::failure_kind::constraint_error);
  return {std::nullopt, std::string(failure->message())};
}

struct sum_max_case {
  const char* name;
  std::int32_t first;
  std::int32_t last;
  std::vector<std::int32_t> elements;
  std::int32_t sum = 0;
  std::int32_t max = 0;
  std::string failure = {};
};

void PrintTo(const sum_max_case& c, std::ostream* out) { *out << c.name; }

class SumMaxTest : public testing::TestWithParam<sum_max_case> {};

TEST_P(SumMaxTest, GivesResultOrRaises) {
  const sum_max_case& c = GetParam();
  const outcome got = run(c.first, c.last, c.elements);
  if (c.failure.empty()) {
    ASSERT_TRUE(got.result) << got.failure;
    EXPECT_EQ(got.result->sum, c.sum);
    EXPECT_EQ(got.result->max, c.max);
  } else {
    EXPECT_FALSE(got.result);
    EXPECT_EQ(got.failure, c.failure);
  }
}

const std::vector<std::int32_t> thousands(100, 1000);

INSTANTIATE_TEST_SUITE_P(
    Cases, SumMaxTest,
    testing::Values(
        // Empty vectors are not checked, whatever their bounds.
        sum_max_case{"empty_1_0", 1, 0, {}}, sum_max_case{"empty_0_minus1", 0, -1, {}},
        sum_max_case{"empty_101_100", 101, 100, {}}, sum_max_case{"empty_500_7", 500, 7, {}},
        sum_max_case{"empty_extreme_bounds", int32_max, int32_min, {}},
        // The index check, before any element is read.
        sum_max_case{"first_0", 0, 0, {5}, 0, 0, index_failure},
        sum_max_case{"last_101", 1, 101, std::vector<std::int32_t>(101, 1), 0, 0, index_failure},
        sum_max_case{"bounds_101_101", 101, 101, {1}, 0, 0, index_failure},
        sum_max_case{"bounds_minus5_3", -5, 3, std::vector<std::int32_t>(9, 1), 0, 0,
                     index_failure},
        sum_max_case{"index_check_before_sum_check", 0, 1, {-1, -1}, 0, 0, index_failure},
        sum_max_case{"first_int32_min", int32_min, 1, {}, 0, 0, index_failure},
        // Bounds at the edges of the index range pass.
        sum_max_case{"bounds_100_100", 100, 100, {7}, 7, 7},
        sum_max_case{"full_range_reaches_sum_limit", 1, 100, thousands, 100000, 1000},
        // The sum check, at the first element that leaves the range.
        sum_max_case{"sum_over_limit", 1, 2, {100000, 1}, 0, 0, sum_failure},
        sum_max_case{"first_element_negative", 1, 1, {-1}, 0, 0, sum_failure},
        sum_max_case{"running_sum_leaves_and_returns", 1, 3, {5, -10, 20}, 0, 0, sum_failure},
        sum_max_case{"sum_beyond_int32", 1, 2, {100000, int32_max}, 0, 0, sum_failure},
        sum_max_case{"element_int32_max", 1, 1, {int32_max}, 0, 0, sum_failure},
        sum_max_case{"element_int32_min", 1, 1, {int32_min}, 0, 0, sum_failure},
        // Negative elements are fine while the running sum stays in range.
        sum_max_case{"negative_element", 1, 2, {5, -3}, 2, 5},
        sum_max_case{"sum_back_to_zero", 1, 3, {5, -3, -2}, 0, 5},
        sum_max_case{"all_zero", 1, 3, {0, 0, 0}, 0, 0},
        // The maximum wherever it stands.
        sum_max_case{"max_first", 1, 2, {99, 32}, 131, 99},
        sum_max_case{"max_last", 1, 2, {4, 9}, 13, 9},
        sum_max_case{"max_in_middle_with_zero", 1, 10, {9, 5, 0, 2, 7, 3, 2, 1, 10, 6}, 45, 10},
        sum_max_case{"max_repeated", 1, 4, {3, 9, 9, 2}, 23, 9},
        sum_max_case{"bounds_not_from_1", 40, 42, {1, 2, 3}, 6, 3}),
    [](const testing::TestParamInfo<sum_max_case>& info) { return std::string(info.param.name); });

// A plain model of the contract, computed in 64 bits.
outcome model(std::int32_t first, std::int32_t last, const std::vector<std::int32_t>& elements) {
  if (last < first) return {sm::sum_max_result{0, 0}, {}};
  if (first < 1 || last > 100) return {std::nullopt, index_failure};
  std::int64_t sum = 0;
  std::int32_t max = 0;
  for (const std::int32_t element : elements) {
    max = std::max(max, element);
    sum += element;
    if (sum < 0 || sum > 100000) return {std::nullopt, sum_failure};
  }
  return {sm::sum_max_result{static_cast<std::int32_t>(sum), max}, {}};
}

void expect_agreement(std::int32_t first, std::int32_t last,
                      const std::vector<std::int32_t>& elements, const std::string& what) {
  const outcome expected = model(first, last, elements);
  const outcome got = run(first, last, elements);
  ASSERT_EQ(got.failure, expected.failure) << what;
  ASSERT_EQ(got.result.has_value(), expected.result.has_value()) << what;
  if (got.result) {
    ASSERT_EQ(got.result->sum, expected.result->sum) << what;
    ASSERT_EQ(got.result->max, expected.result->max) << what;
  }
}

// The cases of the table above, against the model as well.
TEST_P(SumMaxTest, AgreesWithModel) {
  const sum_max_case& c = GetParam();
  expect_agreement(c.first, c.last, c.elements, c.name);
}

// Vectors on the edges of the sum check, where a total of the elements'
// unsigned patterns and the exact running sums part ways: totals at, just
// below and just above 100000, and elements at and next to 0, -1,
// INT32_MIN and INT32_MAX, placed anywhere, also where a running sum leaves
// the range and a later element brings it back.
TEST(SumMaxModel, AgreesNearTheLimits) {
  std::mt19937 random(22);
  const auto pick = [&](std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
  };
  const auto clamp = [](std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, int32_min, int32_max));
  };
  const std::int32_t edges[] = {
      0,     1,      -1,     2,      -2,      int32_min, int32_min + 1, int32_max, int32_max - 1,
      99999, 100000, 100001, -99999, -100000, -100001};
  const std::int64_t edge_count = std::end(edges) - std::begin(edges);
  for (int round = 0; round < 100000; ++round) {
    // Bounds within the index range, now and then just outside it.
    const auto count = static_cast<std::int32_t>(pick(1, 100));
    const std::int64_t first_bound =
        pick(0, 49) == 0 ? (pick(0, 1) == 0 ? 0 : 102 - count) : pick(1, 101 - count);
    const auto first = static_cast<std::int32_t>(first_bound);
    const std::int32_t last = first + count - 1;
    // The total spread evenly over the elements: it sits at the limit.
    const std::int64_t total = pick(0, 3) == 0 ? pick(0, 100010) : 100000 + pick(-3, 3);
    std::vector<std::int32_t> elements(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
      elements[static_cast<std::size_t>(i)] =
          static_cast<std::int32_t>(total / count + (i < total % count ? 1 : 0));
    }
    const auto at = [&] { return static_cast<std::size_t>(pick(0, count - 1)); };
    for (std::int64_t change = pick(0, 4); change > 0; --change) {
      switch (pick(0, 3)) {
        case 0:  // an edge value in place of an element
          elements[at()] = edges[pick(0, edge_count - 1)];
          break;
        case 1:  // an element one or two off
          elements[at()] = clamp(std::int64_t{elements[at()]} + pick(-2, 2));
          break;
        case 2: {  // the same amount added to one element and taken from another
          const std::int64_t amount = pick(0, 1) == 0 ? pick(-3, 3) : pick(-200000, 200000);
          std::int32_t& plus = elements[at()];
          plus = clamp(plus + amount);
          std::int32_t& minus = elements[at()];
          minus = clamp(minus - amount);
          break;
        }
        default:  // an element near the limits of its type
          elements[at()] = clamp(pick(0, 1) == 0 ? int32_min + pick(0, 2) : int32_max - pick(0, 2));
          break;
      }
    }
    expect_agreement(first, last, elements, "round " + std::to_string(round));
  }
}

TEST(SumMaxModel, AgreesOnGeneratedVectors) {
  std::mt19937 random(20261230);
  const auto pick = [&](std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(random);
  };
  for (int round = 0; round < 20000; ++round) {
    // Mostly valid bounds, sometimes just outside the index range.
    const std::int32_t first = pick(0, 4) == 0 ? pick(-3, 102) : pick(1, 100);
    const std::int32_t last =
        pick(0, 4) == 0 ? pick(-3, 103) : pick(first - 1, std::max(first - 1, 100));
    const std::size_t count =
        last >= first ? static_cast<std::size_t>(std::int64_t{last} - first + 1) : 0;
    std::vector<std::int32_t> elements(count);
    // Elements near the limits often, extreme values now and then.
    const int shape = pick(0, 3);
    for (std::int32_t& element : elements) {
      switch (shape) {
        case 0:
          element = pick(0, 1000);
          break;
        case 1:
          element = pick(-50, 2000);
          break;
        case 2:
          element = pick(0, 3) == 0 ? pick(int32_min, int32_max) : pick(0, 10);
          break;
        default:
          element = pick(900, 1100);
          break;
      }
    }
    const outcome expected = model(first, last, elements);
    const outcome got = run(first, last, elements);
    ASSERT_EQ(got.failure, expected.failure) << "round " << round;
    ASSERT_EQ(got.result.has_value(), expected.result.has_value());
    if (got.result) {
      ASSERT_EQ(got.result->sum, expected.result->sum) << "round " << round;
      ASSERT_EQ(got.result->max, expected.result->max) << "round " << round;
    }
  }
}

}  // namespace
