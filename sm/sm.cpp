#include "sm/sm.hpp"

#include <cstddef>

#include "runtime/check_failure.hpp"
#include "runtime/raise.hpp"

namespace sm {
namespace {

// The check sites of this unit, as their failure messages name them.
constexpr unsigned index_check_line = 16;
constexpr unsigned sum_check_line = 21;

[[noreturn]] void raise_range_check(unsigned line) {
  runtime::raise_failure(runtime::check_failure::located(runtime::failure_kind::constraint_error,
                                                         "sm", line, "range check failed"));
}

}  // namespace

sum_max_result sum_max(const vector& v) {
  sum_max_result result{0, 0};
  if (v.empty()) {
    return result;
  }
  if (!index_range.contains(v.first) || !index_range.contains(v.last)) {
    raise_range_check(index_check_line);
  }
  // A non-empty vector has at least one element: the loop tests its end
  // only after each element, once.
  const std::int32_t* element = v.data;
  const std::int32_t* const end = element + (static_cast<std::int64_t>(v.last) - v.first + 1);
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

}  // namespace sm
