/*
 * Forms a number's text in the caller's storage, sign position first, and lays two texts end to
 * end, adding no terminating null.
 */
#include "runtime/decimal_image.hpp"

#include <charconv>

#include "runtime/byte_copy.hpp"

namespace runtime {

std::size_t image_integer(std::int32_t value, std::span<char> buffer) noexcept {
  buffer[0] = value < 0 ? '-' : ' ';
  // The magnitude in unsigned arithmetic, so the most negative value has one.
  const auto bits = static_cast<std::uint32_t>(value);
  // For -2147483648, 0u - bits wraps to 2147483648, whose ten digits and the sign fill all 11
  // positions.
  const std::uint32_t magnitude = value < 0 ? 0u - bits : bits;
  char* const end = std::to_chars(buffer.data() + 1, buffer.data() + buffer.size(), magnitude).ptr;
  return static_cast<std::size_t>(end - buffer.data());
}

void join(std::span<char> result, std::string_view left, std::string_view right) noexcept {
  copy_bytes(result.data(), left.data(), left.size());
  copy_bytes(result.data() + left.size(), right.data(), right.size());
}

}  // namespace runtime
