// Texts of any length whose characters are easy to check.
#pragma once

#include <cstddef>
#include <string>

namespace test_support {

// "abc...zabc..." of the given length.
inline std::string letters(std::size_t length) {
  std::string text(length, ' ');
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

}  // namespace test_support
