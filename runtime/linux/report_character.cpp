// One character of the report on Linux: through the run-time's own write
// system call while standard error is still the C library's unbuffered
// stream on descriptor 2, through the stream otherwise.
#include "runtime/report_character.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "runtime/linux/processor_part.hpp"
#include "runtime/linux/report_character.hpp"
#include "runtime/linux/signal_table.hpp"
#include "runtime/standard_files.hpp"

namespace runtime {
namespace {

using linux_fault::address_argument;
using linux_fault::kernel_call;
using linux_fault::whole_kernel_sigset;

// The count that the character in flight moves on, and its next value, for
// a signal that interrupts the write between its call and its count.
std::atomic<std::size_t>* in_flight_count = nullptr;
std::size_t in_flight_next = 0;

// The si_code of a SIGSYS that a seccomp filter's trap raises (SYS_SECCOMP
// of the kernel's headers, which the C library's do not give).
constexpr int seccomp_trap_code = 1;

// Whether `stream` is the C library's own standard error, as the run bound
// it at start-up, writing to descriptor 2 with nothing held back: its
// fputc of one character then makes exactly the write that the run-time's
// own makes, so going past it changes nothing on the device. The stream's
// descriptor and buffer are read from the fields that the C library's
// header gives, not with fileno and __fpending, which would be two more
// imports for the loader to bind at every start of a bind-now build. With
// another C library, the stream writes.
bool is_own_standard_error(std::FILE* stream) noexcept {
#if defined(__GLIBC__)
  return stream != nullptr && stream == standard_error().stream &&
         stream->_fileno == STDERR_FILENO && stream->_IO_write_ptr == stream->_IO_write_base;
#else
  static_cast<void>(stream);
  return false;
#endif
}

int put_own(const char* text, std::atomic<std::size_t>& written, std::size_t at) noexcept {
  in_flight_count = &written;
  in_flight_next = at + 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const long result = linux_fault::runtime_linux_report_byte(text + at, &written, at + 1);
  if (result == 1) {
    return 0;
  }
  // Nothing was written: a device that takes no byte has failed for good.
  return result < 0 && result > -4096 ? static_cast<int>(-result) : EIO;
}

// The old set is kept whole, so that its restoring leaves every signal as
// it was, those past 64 too.
long change_mask(int how, const whole_kernel_sigset& set, whole_kernel_sigset* old) noexcept {
  return kernel_call(SYS_rt_sigprocmask, how, address_argument(set.data()), address_argument(old),
                     sizeof set);
}

// SIGABRT and SIGXCPU wait until the stream's result is counted; the fault
// signals are never held back (the kernel ends a process whose fault signal
// is blocked when it faults), and an abort in the stream's code unblocks
// SIGABRT itself.
int put_through(std::FILE* stream, const char* text, std::atomic<std::size_t>& written,
                std::size_t at) noexcept {
  whole_kernel_sigset before{};
  const bool held =
      change_mask(SIG_BLOCK, {linux_fault::signal_table::failure_signal_set}, &before) == 0;
  int error = 0;
  if (std::fputc(text[at], stream) == EOF) {
    error = errno != 0 ? errno : EIO;
    std::clearerr(stream);
  } else {
    written.store(at + 1);
  }
  if (held) {
    change_mask(SIG_SETMASK, before, nullptr);
  }
  return error;
}

}  // namespace

int report_character::put(std::FILE* stream, const char* text,
                          std::atomic<std::size_t>& written) noexcept {
  const std::size_t at = written.load();
  return is_own_standard_error(stream) ? put_own(text, written, at)
                                       : put_through(stream, text, written, at);
}

// A seccomp trap of the write replaces the call, which never runs: the
// kernel leaves the call's number (x86-64's write is 1) or its first
// argument where the result would be.
void linux_fault::report_character::settle_interrupted_put(const siginfo_t& info,
                                                           const ucontext_t& context) noexcept {
  const std::uintptr_t at = instruction_pointer(context);
  const auto returned = reinterpret_cast<std::uintptr_t>(runtime_linux_report_byte_returned);
  const auto committed = reinterpret_cast<std::uintptr_t>(runtime_linux_report_byte_committed);
  if (at < returned || at >= committed || in_flight_count == nullptr) {
    return;
  }
  if (info.si_signo == SIGSYS && info.si_code == seccomp_trap_code) {
    return;
  }
  if (system_call_result(context) == 1) {
    in_flight_count->store(in_flight_next);
  }
}

}  // namespace runtime
