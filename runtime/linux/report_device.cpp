// Standard error's device on Linux: descriptor 2, written and waited for
// with the system calls, both safe in a signal handler. They go straight to
// the kernel: the C library's wrappers would be imports, each bound at
// start-up where the program binds its imports then.
#include "runtime/report_device.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/linux/kernel_call.hpp"

namespace runtime::report_device {
namespace {

using linux_fault::address_argument;
using linux_fault::kernel_call;

// How long to wait for a full descriptor where ppoll cannot: a process
// without room for one descriptor (RLIMIT_NOFILE 0) or a filter that
// refuses the call. The run's deadline bounds the waiting either way.
constexpr long retry_pause_nanoseconds = 10'000'000;

// Waits until descriptor 2 can take a byte, or has failed for good (its
// reader gone, say), which the next write then tells. ppoll, which every
// processor has (poll is missing on some), with no time limit and no
// change of the signal mask; where it fails, a pause. The pause's struct
// timespec is of the kernel's words.
void wait_for_room() noexcept {
  pollfd device{.fd = STDERR_FILENO, .events = POLLOUT, .revents = 0};
  if (kernel_call(SYS_ppoll, address_argument(&device), 1, 0, 0, 0) >= 0) {
    return;
  }
  const long pause[2] = {0, retry_pause_nanoseconds};
  kernel_call(SYS_nanosleep, address_argument(pause), 0);
}

}  // namespace

bool ready_to_retry(int error) noexcept {
  // The kernel interrupts no write of the report: no handler of the run
  // returns, and a stop and continue restart the call. A stream put in
  // place of the C library's may still give EINTR, for a write that wrote
  // nothing: it is tried again at once.
  if (error == EINTR) {
    return true;
  }
  // EWOULDBLOCK is EAGAIN on Linux: the descriptor is non-blocking and full.
  if (error == EAGAIN) {
    wait_for_room();
    return true;
  }
  return false;
}

std::size_t write_direct(std::string_view text) noexcept {
  return write_all(
      text,
      [](const char* data, std::size_t size) noexcept {
        return kernel_call(SYS_write, STDERR_FILENO, address_argument(data),
                           static_cast<long>(size));
      },
      ready_to_retry);
}

}  // namespace runtime::report_device
