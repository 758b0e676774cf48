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

}  // namespace runtime::report_device
