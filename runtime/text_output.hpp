// Line output to standard output.
//
// Every text goes to the stream byte for byte as given, followed by the line
// terminator LF. Nothing else is added: no carriage return, no page
// terminator, no line break of the system's own.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "runtime/standard_files.hpp"

namespace runtime {

// Lines up to this length reach the stream in one write with their LF.
inline constexpr std::size_t line_piece_length = 512;

// Writes `text` and one LF to the current output: one write for a text of up
// to line_piece_length characters, otherwise the head of the text and then
// its last line_piece_length characters with the LF.
// Raises a device_error failure with the C library's text for the error when
// a write fails; what was written before stays written.
void put_line(std::string_view text);

// The same for a line formed in place: the text is all of `line_and_room`
// but its last character, which must be there and receives the LF. The
// bytes and the writes are those of put_line, straight from the caller's
// storage, with no copy.
void put_line_in_place(std::span<char> line_and_room);

// Writes `count` LF characters to the current output, one at a time.
// Raises a constraint_error failure when `count` is below 1, before writing
// anything, and a device_error failure when a write fails.
void new_line(int count);

// The same on a given output record.
void new_line(file_record& file, int count);

// Completes an unfinished line of an output record with one line terminator;
// does nothing for an input record or at column 1.
void terminate_line(file_record& file);

}  // namespace runtime
