// The decimal image of an integer, and the joining of a result line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace runtime {

// Room that every decimal image fits in.
inline constexpr std::size_t image_capacity = 11;

// Writes the decimal image of `value` to the start of `buffer`: a blank for
// zero and above or a minus sign below zero, then the digits without leading
// zeros. Returns the image's length, 2 to 11. Positions after the image keep
// their contents. `buffer` must hold at least image_capacity characters.
std::size_t image_integer(std::int32_t value, std::span<char> buffer) noexcept;

// Copies `left` and then `right` into `result`, whose length must be the sum
// of theirs.
void join(std::span<char> result, std::string_view left, std::string_view right) noexcept;

}  // namespace runtime
