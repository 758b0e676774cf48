// The record that every failure of the system carries from the point where
// it is raised to the top of the program.
#pragma once

#include <cstddef>
#include <string_view>

namespace runtime {

// What failed. Each kind has a fixed printed name in the failure report.
enum class failure_kind {
  constraint_error,
  program_error,
  storage_error,
  device_error,
};

// The name that the unhandled-failure report prints for `kind`, such as
// "CONSTRAINT_ERROR".
std::string_view printed_name(failure_kind kind) noexcept;

// A failure: its kind and a message of at most `capacity` characters.
//
// The message is held inside the object, so forming a failure takes nothing
// from the heap. Raising one ends the run (runtime/raise.hpp): nothing
// handles a failure.
class check_failure {
 public:
  static constexpr std::size_t capacity = 200;

  // A failure with a ready-made message; the first `capacity` characters of
  // `message` are kept.
  check_failure(failure_kind kind, std::string_view message) noexcept;

  // The failure of a located check: "unit:line", then " text" when `text` is
  // not empty, held within `capacity` in this order: the unit name is cut at
  // the capacity; the colon and the digits go in only if all of them fit;
  // the blank goes in only with room for at least one character of the text,
  // which is then cut at the capacity.
  static check_failure located(failure_kind kind, std::string_view unit, unsigned line,
                               std::string_view text = {}) noexcept;

  failure_kind kind() const noexcept { return kind_; }
  std::string_view message() const noexcept { return {message_, length_}; }

 private:
  void append(std::string_view text) noexcept;

  failure_kind kind_;
  std::size_t length_ = 0;
  char message_[capacity] = {};
};

}  // namespace runtime
