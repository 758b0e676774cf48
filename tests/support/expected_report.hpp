// The standard output of a complete run, line by line.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace test_support {

inline constexpr std::array<std::string_view, 19> report_lines{
    "Test T1",  "Sum is 3",      "Max is 3",    "", "Test T2a", "Sum is 13", "Max is 9",  "",
    "Test T2b", "Sum is 131",    "Max is 99",   "", "Test T3",  "Sum is 45", "Max is 10", "",
    "Test T4",  "Sum is 100000", "Max is 1000",
};

// The first `count` lines, each with its LF.
inline std::string report_head(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += report_lines[i];
    text += '\n';
  }
  return text;
}

// The unhandled-failure report on standard error.
inline std::string failure_report(std::string_view kind, std::string_view message) {
  std::string text = "\nraised ";
  text += kind;
  if (!message.empty()) {
    text += " : ";
    text += message;
  }
  return text + "\n";
}

}  // namespace test_support
