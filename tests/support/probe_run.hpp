// The probe program run as a child, and what a failed run of it must show.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/device_text.hpp"

namespace test_support {

inline child_result run_probe(std::vector<std::string> arguments, child_options options = {}) {
  options.arguments = std::move(arguments);
  return run_child(PROBE_PROGRAM, options);
}

// A run that failed: `out` and `err` as the device received them, exit
// status 1.
inline void expect_failed_run(const child_result& run, const std::string& out,
                              const std::string& err) {
  EXPECT_EQ(run.out, device_text(out));
  EXPECT_EQ(run.err, device_text(err));
  EXPECT_TRUE(run.exited) << "signal " << run.signal;
  EXPECT_EQ(run.exit_code, 1);
}

}  // namespace test_support
