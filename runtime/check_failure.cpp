/*
 * Builds a failure's message inside the object: both ways of making one go through append, which
 * cuts at the capacity, so length_ never passes it.
 */
#include "runtime/check_failure.hpp"

#include <algorithm>
#include <charconv>

#include "runtime/byte_copy.hpp"

namespace runtime {

std::string_view printed_name(failure_kind kind) noexcept {
  switch (kind) {
    case failure_kind::constraint_error:
      return "CONSTRAINT_ERROR";
    case failure_kind::program_error:
      return "PROGRAM_ERROR";
    case failure_kind::storage_error:
      return "STORAGE_ERROR";
    case failure_kind::device_error:
      return "RUNTIME.TEXT_OUTPUT.DEVICE_ERROR";
  }
  return "PROGRAM_ERROR";
}

check_failure::check_failure(failure_kind kind, std::string_view message) noexcept : kind_(kind) {
  append(message);
}

check_failure check_failure::located(failure_kind kind, std::string_view unit, unsigned line,
                                     std::string_view text) noexcept {
  check_failure failure(kind, unit);

  // Ten digits are the most a 32-bit line number needs, so the conversion cannot run out of room.
  char digits[16];
  const auto digits_end = std::to_chars(digits, digits + sizeof digits, line).ptr;
  const auto digit_count = static_cast<std::size_t>(digits_end - digits);
  if (failure.length_ + 1 + digit_count <= capacity) {
    failure.append(":");
    failure.append({digits, digit_count});
  }

  if (!text.empty() && failure.length_ + 2 <= capacity) {
    failure.append(" ");
    failure.append(text);
  }
  return failure;
}

void check_failure::append(std::string_view text) noexcept {
  const std::size_t count = std::min(text.size(), capacity - length_);
  copy_bytes(message_ + length_, text.data(), count);
  length_ += count;
}

}  // namespace runtime
