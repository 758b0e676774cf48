#include "bench/checked_c_loop.h"

#include <stdio.h>
#include <stdlib.h>

static _Noreturn void range_check_failed(int line) {
  fprintf(stderr, "sm:%d range check failed\n", line);
  exit(1);
}

/* Out of line, like sm::sum_max, which lives in a translation unit of its
   own: the benchmark compares calls. */
__attribute__((noinline)) struct c_sum_max_result checked_c_sum_max(const struct c_vector* v) {
  struct c_sum_max_result result = {0, 0};
  if (v->last < v->first) {
    return result;
  }
  if (v->first < 1 || v->last > 100) {
    range_check_failed(16);
  }
  const int32_t* element = v->data;
  const int32_t* const end = element + ((int64_t)v->last - v->first + 1);
  /* Exact in 64 bits: the sum so far is within 0 .. 100000. */
  int64_t sum = 0;
  do {
    if (*element > result.max) {
      result.max = *element;
    }
    sum += *element;
    if (sum < 0 || sum > 100000) {
      range_check_failed(21);
    }
    result.sum = (int32_t)sum;
  } while (++element != end);
  return result;
}
