// What the decoders' tests of one instruction word share: a named word and
// whether the decoder must call it privileged, printed and named by its name.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace test_support {

struct instruction_case {
  const char* name;
  std::uint32_t word;
  bool privileged;
};

inline void PrintTo(const instruction_case& c, std::ostream* out) { *out << c.name; }

// The test's name, for INSTANTIATE_TEST_SUITE_P.
inline std::string instruction_case_name(const testing::TestParamInfo<instruction_case>& info) {
  return info.param.name;
}

}  // namespace test_support
