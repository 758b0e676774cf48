/*
 * Checks that an integer is written as a sign position followed by its digits, and that two pieces
 * of text are joined into one line. The image tests pass in a buffer and use the returned length
 * to find the part that was written.
 */
#include "runtime/decimal_image.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace {

struct image_case {
  std::int32_t value;
  std::string image;
};

void PrintTo(const image_case& c, std::ostream* out) { *out << c.value; }

class ImageTest : public testing::TestWithParam<image_case> {};

TEST_P(ImageTest, WritesSignAndDigitsAndLeavesTheRest) {
  std::array<char, 16> buffer;
  // The filler does not occur in an image, so a character written past the returned length shows
  // up in the loop below.
  buffer.fill('#');
  const std::size_t length = runtime::image_integer(GetParam().value, buffer);
  EXPECT_EQ(std::string(buffer.data(), length), GetParam().image);
  for (std::size_t i = length; i < buffer.size(); ++i) {
    EXPECT_EQ(buffer[i], '#') << "position " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ImageTest,
    testing::Values(image_case{0, " 0"}, image_case{7, " 7"}, image_case{-1, "-1"},
                    image_case{9, " 9"}, image_case{-9, "-9"}, image_case{10, " 10"},
                    image_case{100000, " 100000"},
                    image_case{std::numeric_limits<std::int32_t>::max(), " 2147483647"},
                    image_case{std::numeric_limits<std::int32_t>::min(), "-2147483648"}));

// The lowest value needs the most room: a minus sign and ten digits, 11 characters with no null at
// the end.
TEST(Image, FitsExactlyInCapacity) {
  std::array<char, runtime::image_capacity> buffer;
  EXPECT_EQ(runtime::image_integer(std::numeric_limits<std::int32_t>::min(), buffer), 11u);
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), "-2147483648");
}

// 6 + 7 = 13 characters fill the line exactly; the blank before the number is the sign position of
// its image.
TEST(Join, PlacesLeftThenRight) {
  std::array<char, 13> line;
  runtime::join(line, "Sum is", " 100000");
  EXPECT_EQ(std::string(line.data(), line.size()), "Sum is 100000");
}

}  // namespace
