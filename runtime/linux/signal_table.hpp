// The signals that the Linux fault conversion takes over, and the row of
// the fault table that a signal and its code give before any memory or
// register is looked at.
#pragma once

#include <signal.h>

#include <cstddef>

#include "runtime/fault_table.hpp"
#include "runtime/linux/kernel_call.hpp"

namespace runtime::linux_fault::signal_table {

// Faults are raised by an instruction of the program; SIGABRT and SIGXCPU by
// the run's own code (abort) or by the kernel for it (the CPU-time limit).
// Every other signal keeps the disposition the parent left: one that only
// another process sends (SIGINT, SIGTERM, SIGHUP, ...) then ends the process
// as the sender asked, or stays ignored, as nohup needs.
inline constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
inline constexpr int failure_signals[] = {SIGABRT, SIGXCPU};

// A write to a pipe without a reader, or past the file-size limit, then
// fails with EPIPE or EFBIG, which the line output reports as a device error.
inline constexpr int ignored_signals[] = {SIGPIPE, SIGXFSZ};

// The bit of `signal` (1 to 64) in the kernel's signal set.
constexpr kernel_sigset signal_bit(int signal) noexcept {
  return kernel_sigset{1} << static_cast<unsigned>(signal - 1);
}

template <std::size_t count>
constexpr kernel_sigset signal_set(const int (&signals)[count]) noexcept {
  kernel_sigset set = 0;
  for (const int signal : signals) {
    set |= signal_bit(signal);
  }
  return set;
}

inline constexpr kernel_sigset fault_signal_set = signal_set(fault_signals);
inline constexpr kernel_sigset failure_signal_set = signal_set(failure_signals);
inline constexpr kernel_sigset taken_over_set = fault_signal_set | failure_signal_set;

constexpr bool is_fault_signal(int signal) noexcept {
  return signal > 0 && signal <= 64 && (fault_signal_set & signal_bit(signal)) != 0;
}

// The row that `signal` with si_code `code` gives. A code of 0 or below is
// a signal sent with a system call, never an instruction's fault: it gives
// the row of any other fault.
processor_fault signal_row(int signal, int code) noexcept;

}  // namespace runtime::linux_fault::signal_table
