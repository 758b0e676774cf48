// The sum and the maximum of a short vector of 32-bit signed integers,
// computed under two checks.
#pragma once

#include <cstdint>

namespace sm {

// A closed range of integers.
struct range {
  std::int64_t low;
  std::int64_t high;

  constexpr bool contains(std::int64_t value) const noexcept {
    return low <= value && value <= high;
  }
};

// The indices that a non-empty vector given to sum_max may use.
inline constexpr range index_range{1, 100};

// The values that the running sum of sum_max may take.
inline constexpr range sum_range{0, 100000};

// A view of elements with their own bounds: the element with index i is
// data[i - first]. The vector is empty when last is below first, whatever
// the two values; data may then be null. The creator owns the storage.
struct vector {
  std::int32_t first;
  std::int32_t last;
  const std::int32_t* data;

  constexpr bool empty() const noexcept { return last < first; }
};

struct sum_max_result {
  std::int32_t sum;
  std::int32_t max;
};

// The sum of the elements and the largest of them, the search for it
// starting from 0 (so 0 and 0 for an empty vector), in index order.
//
// Raises a constraint_error failure "sm:16 range check failed" when the
// vector is non-empty and a bound lies outside index_range, before any
// element is read; and "sm:21 range check failed" at the first element after
// which the exact running sum lies outside sum_range. The sum check is
// decided on the total of one pass without a test inside it, and element by
// element only when that total cannot vouch for every running sum: the
// elements after the failing one may be read, none of them changes what is
// raised, and nothing is written before the outcome is known.
sum_max_result sum_max(const vector& v);

}  // namespace sm
