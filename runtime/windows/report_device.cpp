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
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t left = text.size() - done;
    const auto piece = static_cast<unsigned>(left < INT_MAX ? left : INT_MAX);
    const int count = _write(2, text.data() + done, piece);
    if (count <= 0) {
      break;
    }
    done += static_cast<std::size_t>(count);
  }
  return done;
}

}  // namespace runtime::report_device
