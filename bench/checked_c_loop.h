/* sum_max's two checks as a C program would make them, for the benchmark:
   what the checks cost in plain C, built with the project's flags. */
#ifndef SUM_MAX_BENCH_CHECKED_C_LOOP_H
#define SUM_MAX_BENCH_CHECKED_C_LOOP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct c_vector {
  int32_t first;
  int32_t last;
  const int32_t* data;
};

struct c_sum_max_result {
  int32_t sum;
  int32_t max;
};

/* The sum and the maximum (from 0) of the elements of v, under the index
   check (a non-empty vector's bounds within 1 .. 100) and the sum check (the
   running sum within 0 .. 100000 after every element), one element at a
   time. A failed check writes its message to stderr and exits with 1. */
struct c_sum_max_result checked_c_sum_max(const struct c_vector* v);

#ifdef __cplusplus
}
#endif

#endif
