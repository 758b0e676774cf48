// The run-time's records of the three standard streams, from start-up to
// the end-of-run closing.
#pragma once

#include <cstdio>

namespace runtime {

enum class file_mode { input, output };

// One standard stream as the line operations see it.
struct file_record {
  std::FILE* stream = nullptr;
  file_mode mode = file_mode::input;
  // Position on the current line of the next character; 1 after every line
  // terminator.
  int column = 1;
  // Limits of 0 mean none: no line is ever broken, no page ever ended.
  int line_length = 0;
  int page_length = 0;
};

// Binds the records to stdin, stdout and stderr, makes standard output the
// current output, and switches stdout and stderr to unbuffered mode, so that
// every write reaches the device at once and in order. Run once, before the
// program's own code.
void initialize_standard_files();

file_record& standard_input() noexcept;
file_record& standard_output() noexcept;
file_record& standard_error() noexcept;

// Where put_line and new_line write: standard output for the whole run.
file_record& current_output() noexcept;

// The end-of-run closing: takes the records out of the list of open files,
// most recently opened first (error, output, input), handing each to
// `closing` (the finalisation's is terminate_line, of the line output). The
// C library's streams themselves stay open.
void close_standard_files(void (*closing)(file_record& file));

}  // namespace runtime
