// The test driver: runs sum_max on the fixed test vectors and writes the
// report to standard output.
#pragma once

#include <span>
#include <string_view>

#include "sm/sm.hpp"

namespace driver {

struct test_case {
  std::string_view heading;
  sm::vector vector;
};

// For each test its heading, "Sum is" and "Max is" with the decimal images of
// the results, and an empty line between one test's block and the next.
// A failure leaves at once: the lines written so far stay as they are.
void report(std::span<const test_case> tests);

// The five tests T1, T2a, T2b, T3 and T4.
void main();

}  // namespace driver
