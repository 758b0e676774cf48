// Text as it reaches the device through the C library's standard streams.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

// Windows' C library keeps the standard streams in text mode: each LF
// reaches the device as CR LF.
#if defined(_WIN32)
inline constexpr std::string_view device_line_terminator = "\r\n";
#else
inline constexpr std::string_view device_line_terminator = "\n";
#endif

// `text` with each LF as the device receives it.
inline std::string device_text(std::string_view text) {
  std::string result;
  for (const char c : text) {
    if (c == '\n') {
      result += device_line_terminator;
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace test_support
