// Standard error's device on Linux: descriptor 2, written and waited for
// with the system calls, both safe in a signal handler. They go straight to
// the kernel: the C library's wrappers would be imports, each bound at
// start-up where the program binds its imports then.
#include "runtime/report_device.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/linux/fault_context.hpp"

namespace runtime::report_device {

using linux_fault::address_argument;
using linux_fault::kernel_call;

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
    // ppoll, which every processor has (poll is missing on some), with no
    // time limit and no change of the signal mask.
    pollfd device{.fd = STDERR_FILENO, .events = POLLOUT, .revents = 0};
    return kernel_call(SYS_ppoll, address_argument(&device), 1, 0, 0, 0) > 0;
  }
  return false;
}

std::size_t write_direct(std::string_view text) noexcept {
  std::size_t done = 0;
  while (done < text.size()) {
    const long count = kernel_call(SYS_write, STDERR_FILENO, address_argument(text.data() + done),
                                   static_cast<long>(text.size() - done));
    if (count > 0) {
      done += static_cast<std::size_t>(count);
    } else if (count == 0 || !ready_to_retry(static_cast<int>(-count))) {
      break;
    }
  }
  return done;
}

}  // namespace runtime::report_device
