// Standard error's device on Linux: descriptor 2, written and waited for
// with the system calls, both safe in a signal handler.
#include "runtime/report_device.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace runtime::report_device {

bool ready_to_retry(int error) noexcept {
  // The kernel interrupts no write of the report: no handler of the run
  // returns, and a stop and continue restart the call. A stream put in
  // place of the C library's may still give EINTR, for a write that wrote
  // nothing: it is tried again at once.
  if (error == EINTR) {
    return true;
  }
  // EWOULDBLOCK is EAGAIN on Linux: the descriptor is non-blocking and full.
  // poll returns once it can take a byte, or once it has failed for good
  // (its reader gone, say), which the next write then tells.
  if (error == EAGAIN) {
    pollfd device{.fd = STDERR_FILENO, .events = POLLOUT, .revents = 0};
    return poll(&device, 1, -1) > 0;
  }
  return false;
}

std::size_t write_direct(std::string_view text) noexcept {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t count = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
    } else if (count == 0 || !ready_to_retry(errno)) {
      break;
    }
  }
  return done;
}

}  // namespace runtime::report_device
