// Standard error's device on Windows: the C library's descriptor 2, which
// in text mode turns each LF into CR LF on the device, as the stream does.
// Its writes block until the device takes them: none fails with a
// transient error, so there is nothing to wait for.
#include "runtime/report_device.hpp"

#include <io.h>

#include <climits>

namespace runtime::report_device {

bool ready_to_retry(int /*error*/) noexcept { return false; }

std::size_t write_direct(std::string_view text) noexcept {
  return write_all(
      text,
      [](const char* data, std::size_t size) noexcept {
        return static_cast<long>(
            _write(2, data, static_cast<unsigned>(size < INT_MAX ? size : INT_MAX)));
      },
      ready_to_retry);
}

}  // namespace runtime::report_device
