// Standard error's device as the failure report meets it below the C
// library's stream: what a failed write of the report leaves to do, and how
// the rest of the report goes out when the stream itself has failed. Each
// system's file provides it (runtime/<system>/report_device.cpp). Both calls
// are safe in a signal handler and take nothing from the heap.
#pragma once

#include <cstddef>
#include <string_view>

namespace runtime::report_device {

// After a write to standard error failed with `error`: true when the error
// is transient and the write is to be tried again, which is then possible;
// false for a lasting error, which ends the report. A descriptor that is
// full (a non-blocking one) is waited for until it can take more, as a
// blocking write waits, however long that takes.
bool ready_to_retry(int error) noexcept;

// Writes `text` to standard error's descriptor, through no stream, and
// returns how many of its bytes went out: all of them, unless the device
// refused them with a lasting error. Transient errors are waited out as
// ready_to_retry does.
std::size_t write_direct(std::string_view text) noexcept;

// write_direct's way over any device: `write_some(data, size)` returns how
// many of the bytes the device took, which may be fewer than `size` (a
// device that took none returns 0), or the negated error number; `retry`
// is ready_to_retry. Each write goes on from the first byte not yet taken.
template <class Write, class Retry>
std::size_t write_all(std::string_view text, Write write_some, Retry retry) noexcept {
  std::size_t done = 0;
  while (done < text.size()) {
    const long count = write_some(text.data() + done, text.size() - done);
    if (count > 0) {
      done += static_cast<std::size_t>(count);
    } else if (count == 0 || !retry(static_cast<int>(-count))) {
      break;
    }
  }
  return done;
}

}  // namespace runtime::report_device
