#include "runtime/text_output.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/byte_copy.hpp"
#include "runtime/check_failure.hpp"
#include "runtime/raise.hpp"

namespace runtime {
namespace {

// Locations of this unit's checks, as their failure messages name them
// ("text_output:69"). The numbers are a fixed part of the program's output,
// which the manual page lists: they name the checks, not lines of this
// file, and stay as they are when it changes.
constexpr std::string_view unit_name = "text_output";
constexpr unsigned count_check_line = 64;
constexpr unsigned terminator_write_line = 69;

// The error's text as a failure keeps it: at most the failure's capacity of
// characters. Measured here, not with strlen, which the program would
// otherwise import for this path alone.
std::string_view error_text(int error) noexcept {
  const char* const text = std::strerror(error);
  std::size_t length = 0;
  while (length < check_failure::capacity && text[length] != '\0') {
    ++length;
  }
  return {text, length};
}

// One call of fwrite with the whole piece as a single element, so that an
// unbuffered stream passes it to the device in one write.
void write_piece(std::FILE* stream, const char* data, std::size_t size) {
  if (std::fwrite(data, size, 1, stream) != 1) {
    const int error = errno;
    std::clearerr(stream);
    raise_failure(check_failure(failure_kind::device_error, error_text(error)));
  }
}

}  // namespace

void put_line(std::string_view text) {
  if (text.size() > line_piece_length) {
    const std::size_t head = text.size() - line_piece_length;
    write_piece(current_output().stream, text.data(), head);
    text.remove_prefix(head);
  }
  // The rest, at most line_piece_length characters, with room for the LF.
  char piece[line_piece_length + 1];
  copy_bytes(piece, text.data(), text.size());
  put_line_in_place({piece, text.size() + 1});
}

void put_line_in_place(std::span<char> line_and_room) {
  file_record& file = current_output();
  char* text = line_and_room.data();
  std::size_t length = line_and_room.size() - 1;
  if (length > line_piece_length) {
    const std::size_t head = length - line_piece_length;
    write_piece(file.stream, text, head);
    text += head;
    length = line_piece_length;
  }
  text[length] = '\n';
  write_piece(file.stream, text, length + 1);
  file.column = 1;
}

void new_line(int count) { new_line(current_output(), count); }

void new_line(file_record& file, int count) {
  if (count < 1) {
    raise_failure(check_failure::located(failure_kind::constraint_error, unit_name,
                                         count_check_line, "explicit raise"));
  }
  for (int written = 0; written < count; ++written) {
    if (std::fputc('\n', file.stream) == EOF) {
      raise_failure(
          check_failure::located(failure_kind::device_error, unit_name, terminator_write_line));
    }
  }
  file.column = 1;
}

void terminate_line(file_record& file) {
  if (file.mode == file_mode::output && file.column != 1) {
    new_line(file, 1);
  }
}

}  // namespace runtime
