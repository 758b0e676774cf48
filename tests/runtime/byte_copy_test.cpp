#include "runtime/byte_copy.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

namespace {

// Every count from 0 to beyond the longest line piece, from and to every
// offset within a word: exactly the bytes asked for arrive, in order, and
// the bytes around the destination keep their contents.
TEST(CopyBytes, CopiesExactlyTheCountAtAnyAlignment) {
  constexpr std::size_t longest = 600;
  constexpr std::size_t margin = 16;
  std::array<unsigned char, longest + 2 * margin> source;
  for (std::size_t i = 0; i < source.size(); ++i) {
    source[i] = static_cast<unsigned char>(1 + i % 251);
  }
  for (std::size_t count = 0; count <= longest; ++count) {
    for (std::size_t from = 0; from < 8; ++from) {
      for (std::size_t to = 0; to < 8; ++to) {
        std::array<unsigned char, longest + 2 * margin> target;
        target.fill(0);
        std::array<unsigned char, longest + 2 * margin> expected = target;
        for (std::size_t i = 0; i < count; ++i) {
          expected[margin + to + i] = source[margin + from + i];
        }
        runtime::copy_bytes(target.data() + margin + to, source.data() + margin + from, count);
        ASSERT_EQ(target, expected) << "count " << count << ", from +" << from << ", to +" << to;
      }
    }
  }
}

}  // namespace
