/*
 * Keeps one static record per standard stream and a stack of pointers to them, which
 * initialisation fills and closing empties.
 */
#include "runtime/standard_files.hpp"

#include <array>
#include <cstddef>

namespace runtime {
namespace {

file_record input_record;
file_record output_record;
file_record error_record;

// The list of open files, in the order the records were opened.
std::array<file_record*, 3> open_files;
std::size_t open_file_count = 0;

void open(file_record& file, std::FILE* stream, file_mode mode) {
  file = file_record{.stream = stream, .mode = mode};
  // There are exactly three slots, so initialisation may run again only once closing has emptied
  // the list.
  open_files[open_file_count++] = &file;
}

}  // namespace

void initialize_standard_files() {
  open(input_record, stdin, file_mode::input);
  open(output_record, stdout, file_mode::output);
  open(error_record, stderr, file_mode::output);
  // setvbuf must come before any other operation on the stream.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

file_record& standard_input() noexcept { return input_record; }
file_record& standard_output() noexcept { return output_record; }
file_record& standard_error() noexcept { return error_record; }
file_record& current_output() noexcept { return output_record; }

void close_standard_files(void (*closing)(file_record& file)) {
  while (open_file_count > 0) {
    // The count drops before the call, so a nested closing goes on with the next record.
    closing(*open_files[--open_file_count]);
  }
}

}  // namespace runtime
