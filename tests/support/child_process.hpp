// Runs a program as its users meet it: a child process with its own
// standard streams, captured byte for byte, and its exit status.
//
// The runner is never ended by what its child does: the child's standard
// input is a file written in full before the child starts, SIGPIPE is
// ignored in the runner, and every child has a deadline, after which it is
// killed and reported with timed_out set.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

// Where one of the child's output streams leads.
enum class sink {
  pipe,         // captured through a pipe
  packets,      // captured through a SOCK_SEQPACKET socket: one packet a write
  shared_file,  // captured in one file together with the other stream
  full_device,  // /dev/full: every write fails with ENOSPC
  closed,       // the descriptor is closed
  broken_pipe,  // a pipe whose reader has gone
};

// A resource limit of the child (setrlimit), in the limit's own units.
enum class limit_kind {
  file_size,
  data,
  address_space,
  descriptors,
  stack,
  core,
  cpu_time,         // seconds
  pending_signals,  // signals the kernel queues with their information
};
inline constexpr std::uint64_t unlimited = UINT64_MAX;  // RLIM_INFINITY

struct resource_limit {
  limit_kind kind;
  std::uint64_t soft;
  std::uint64_t hard;
};

// How the runner sends a signal to the child.
enum class sending {
  kill,
  sigqueue,
  tgkill,            // to the child's main thread
  with_signal_code,  // rt_sigqueueinfo with si_code `signal_code`, the runner's pid
};

// The child starts with its standard input from `input`, its signal mask
// empty and every signal at its default, whatever the runner inherited; then
// the Linux-only options below apply. On Windows a Linux-only option that is
// set makes run_child throw std::runtime_error (see linux_controls_available).
struct child_options {
  std::vector<std::string> arguments;
  std::string input;  // the whole of the child's standard input
  sink out = sink::pipe;
  sink err = sink::pipe;
  bool unlimited_stack = false;  // Linux only: a stack limit of unlimited, before `limits`
  int timeout_seconds = 30;

  // Linux only. Set with setrlimit in the child before exec, in this order;
  // a limit that cannot be set makes the child exit with status 126.
  std::vector<resource_limit> limits;
  std::vector<int> ignored_signals;  // set to SIG_IGN before exec
  std::vector<int> blocked_signals;  // blocked just before exec
  // Pending when the program starts: raised by the child on itself (with
  // raise, after blocked_signals are blocked) just before exec; each must be
  // among blocked_signals.
  std::vector<int> pending_signals;
  // Linux only: the child spins just before exec until the kernel's SIGXCPU
  // of the CPU-time limit is pending (SIGXCPU among blocked_signals, a
  // limit of cpu_time in `limits`).
  bool cpu_limit_reached_before_exec = false;
  // Linux only: NAME=VALUE entries added to the child's environment; under
  // an emulator, to its program's environment only (QEMU_SET_ENV).
  std::vector<std::string> environment;
  // An empty environment and no address randomisation (the kernel starts
  // the stack a random distance of up to a page or more below its top), so
  // that what the child's stack holds at its start, and so what is left of a
  // small stack limit, is the same on every run. Set with personality() in
  // the child before exec; where that is refused the child exits with 126.
  bool fixed_initial_stack = false;

  // Linux only: a signal that arrives while the child is blocked writing to
  // standard error, which must then be sink::pipe. The runner shrinks that
  // pipe to one page and fills it itself up to `stall_err_after` bytes short
  // of its capacity, so the child's write that would go past
  // `stall_err_after` bytes blocks. (A write that does not fit blocks whole:
  // writes of one byte each stall exactly there.) Once the pipe holds its
  // capacity the runner sends `signal_when_stalled` (0: none) with kill(),
  // waits 50 ms and then reads on as usual; the filler is not in `err`.
  std::size_t stall_err_after = 0;  // 0: no stall
  int signal_when_stalled = 0;

  // Linux only: a standard error (sink::pipe) that the child finds full,
  // and non-blocking unless `full_err_blocks`. The runner shrinks the pipe
  // to one page, fills it up to `full_err_room` bytes short of its capacity
  // and reads none of it until the child has written to standard output
  // (which must then be sink::pipe) and `drain_err_after_ms` more have
  // passed; then it reads on as usual. With never_drained it reads none of
  // it until the child has ended. The filler is not in `err`.
  static constexpr int never_drained = -1;
  int drain_err_after_ms = 0;  // 0: not full
  std::size_t full_err_room = 0;
  bool full_err_blocks = false;

  // Linux only: once the child has written to standard output (which must
  // then be sink::pipe), the runner sends it `signal_when_ready` with
  // `sent_with`, `signal_count` times as fast as it can.
  int signal_when_ready = 0;
  int signal_count = 1;
  sending sent_with = sending::kill;
  int signal_code = 0;

  // Linux only: system calls that a seccomp filter, installed just before
  // exec, refuses with EPERM, or answers with SIGSYS (SECCOMP_RET_TRAP).
  std::vector<long> refused_system_calls;
  std::vector<long> trapped_system_calls;

  // Linux only: the runner traces the child's system calls and sends it
  // `signal_at_err_write` at the entry (or, with `at_err_write_exit`, the
  // return) of its `err_write_number`-th write to descriptor 2, the first
  // being 1, as a tracer injects one: the kernel queues it with code
  // SI_KERNEL. The child runs untraced from then on
  // (tests/support/traced_writes_linux.hpp).
  int err_write_number = 0;  // 0: not traced
  bool at_err_write_exit = false;
  int signal_at_err_write = 0;
  // Linux only: a seccomp filter, installed just before exec, answers each
  // write of one byte to descriptor 2 with SIGSYS (SECCOMP_RET_TRAP); with
  // refused_system_calls and trapped_system_calls empty.
  bool one_byte_err_writes_trapped = false;
};

struct child_result {
  std::string out;  // both streams' bytes when they share a file
  std::string err;
  std::vector<std::size_t> out_writes;  // packet sizes, for sink::packets
  bool exited = false;
  int exit_code = -1;
  int signal = 0;  // the signal that ended the child, if any
  bool timed_out = false;
  bool stalled = false;  // the standard error pipe filled up (stall_err_after)
};

// Throws std::logic_error when `options` ask for something that cannot be
// given together (a stall or a drain of standard error that is not a pipe,
// say). run_child checks its options with it; a table of cases checks each
// of its own when it is built, so that a wrong case fails the test program
// at its start, before anything runs.
inline void check(const child_options& options) {
  if (options.stall_err_after != 0 && options.err != sink::pipe)
    throw std::logic_error("stall_err_after needs sink::pipe for standard error");
  if (options.signal_when_ready != 0 && options.out != sink::pipe)
    throw std::logic_error("signal_when_ready needs sink::pipe for standard output");
  if (options.drain_err_after_ms != 0 &&
      (options.err != sink::pipe || options.out != sink::pipe || options.stall_err_after != 0))
    throw std::logic_error("drain_err_after_ms needs sink::pipe for both streams and no stall");
  if (options.full_err_room != 0 && options.drain_err_after_ms == 0)
    throw std::logic_error("full_err_room needs drain_err_after_ms");
  if (options.full_err_blocks && options.drain_err_after_ms == 0)
    throw std::logic_error("full_err_blocks needs drain_err_after_ms");
  for (const int signal : options.pending_signals) {
    if (std::find(options.blocked_signals.begin(), options.blocked_signals.end(), signal) ==
        options.blocked_signals.end())
      throw std::logic_error("each of pending_signals must be among blocked_signals");
  }
}

child_result run_child(const std::string& program, const child_options& options = {});

// Whether this platform can lead a child's stream to `kind`; tests that need
// a sink it cannot give are skipped.
bool sink_available(sink kind) noexcept;

// Whether the Linux-only options (limits, signals, the stalled pipe) work
// here; tests that need them are skipped where they do not.
bool linux_controls_available() noexcept;

}  // namespace test_support
