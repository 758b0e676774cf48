// A tracer of the child's writes to standard error, for the runner
// (tests/support/child_process_linux.cpp): it follows the
// child's system calls and, at the entry or the exit of one write to
// descriptor 2, sends it a signal the way a tracer does, which the kernel
// queues with code SI_KERNEL as if the kernel raised it for the process.
// From then on the child runs untraced.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace test_support::traced_writes {

struct plan {
  int write_number = 0;  // 1 for the first write to descriptor 2
  bool at_exit = false;  // at the write's return rather than at its entry
  int signal = 0;
};

// In the child, just before exec: asks to be traced by its parent, which
// then finds it stopped by exec's SIGTRAP. False when that is refused.
bool trace_me() noexcept;

enum class outcome {
  sent,       // the signal went with the detach; the child runs on untraced
  ended,      // the child ended first; `status` holds how
  timed_out,  // the deadline passed; the child is still traced
};

// In the runner, from the fork on: follows the child's system calls until
// the planned write, calling `idle` whenever the child has nothing to show.
// A tracer that goes away kills its child (PTRACE_O_EXITKILL), so a runner
// that fails ends no child of its own.
outcome follow(pid_t child, const plan& planned, std::chrono::steady_clock::time_point deadline,
               const std::function<void()>& idle, int& status);

}  // namespace test_support::traced_writes
