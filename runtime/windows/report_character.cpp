// One character of the report on Windows: through the stream, then
// counted. No asynchronous notification of the run lands between the two;
// an exception in the stream's own code counts its character as not out,
// so it goes out again: a character may be repeated, none is left out.
#include "runtime/report_character.hpp"

#include <cerrno>

namespace runtime {

int report_character::put(std::FILE* stream, const char* text,
                          std::atomic<std::size_t>& written) noexcept {
  const std::size_t at = written.load();
  if (std::fputc(text[at], stream) == EOF) {
    const int error = errno != 0 ? errno : EIO;
    std::clearerr(stream);
    return error;
  }
  written.store(at + 1);
  return 0;
}

}  // namespace runtime
