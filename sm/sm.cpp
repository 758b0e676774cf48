#include "sm/sm.hpp"

#include <cstddef>
#include <cstdint>

#include "runtime/check_failure.hpp"
#include "runtime/raise.hpp"

namespace sm {
namespace {

// The check sites of this unit, as their failure messages name them
// ("sm:21 range check failed"). The numbers are a fixed part of the
// program's output, which the manual page lists and callers may match: they
// name the checks, not lines of this file, and stay as they are when it
// changes.
constexpr unsigned index_check_line = 16;
constexpr unsigned sum_check_line = 21;

[[noreturn]] void raise_range_check(unsigned line) {
  runtime::raise_failure(runtime::check_failure::located(runtime::failure_kind::constraint_error,
                                                         "sm", line, "range check failed"));
}

// The checks element by element, from the first element again, for a
// vector whose total the fast pass could not vouch for: the first element
// whose running sum leaves sum_range raises. Out of line and cold, so that
// the fast pass keeps its registers and its frame small.
[[gnu::noinline, gnu::cold]] sum_max_result checked_pass(const std::int32_t* element,
                                                         const std::int32_t* const end) {
  sum_max_result result{0, 0};
  // Exact in 64 bits: the sum so far is within sum_range.
  std::int64_t sum = 0;
  do {
    if (*element > result.max) {
      result.max = *element;
    }
    sum += *element;
    if (!sum_range.contains(sum)) {
      raise_range_check(sum_check_line);
    }
    result.sum = static_cast<std::int32_t>(sum);
  } while (++element != end);
  return result;
}

}  // namespace

sum_max_result sum_max(const vector& v) {
  if (v.empty()) {
    return {0, 0};
  }
  // With first at most last, these two tests put both bounds within
  // index_range.
  if (v.first < index_range.low || v.last > index_range.high) {
    raise_range_check(index_check_line);
  }
  // A non-empty vector has at least one element: the loop tests its end
  // only after each element, once. Both bounds are within index_range, so
  // their difference is a small count.
  const std::int32_t* const begin = v.data;
  const std::int32_t* const end = begin + static_cast<std::uint32_t>(v.last - v.first) + 1;
  // The sum check hoisted out of the loop. Each element adds its unsigned
  // 32-bit pattern, so a negative one adds at least 2^31, far above
  // sum_range. A total within sum_range therefore means that no element was
  // negative: the running sums then rose from the first element, at least
  // 0, to the total, all within sum_range, and the total is the exact sum.
  // At most 100 elements of below 2^32 each: no 64-bit wrap-around.
  static_assert(sum_range.low == 0 && sum_range.high < std::int64_t{1} << 31);
  static_assert(index_range.high - index_range.low + 1 < std::int64_t{1} << 32);
  std::uint64_t total = 0;
  std::int32_t max = 0;
  const std::int32_t* element = begin;
  do {
    total += static_cast<std::uint32_t>(*element);
    max = *element > max ? *element : max;
  } while (++element != end);
  if (total <= static_cast<std::uint64_t>(sum_range.high)) {
    return {static_cast<std::int32_t>(total), max};
  }
  // A negative element, or a total above the range: decided exactly.
  return checked_pass(begin, end);
}

}  // namespace sm
