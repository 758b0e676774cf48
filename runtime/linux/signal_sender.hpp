// Who raised a signal that the run takes over: the run itself, or another
// process. The run's own end it with a report; another process's end the
// process by that signal, as they would any process.
#pragma once

#include <sys/types.h>

namespace runtime::linux_fault::signal_sender {

// Whether a signal with si_code `code` and si_pid `sender` came from a
// process other than the run's (`own`). Every code of 0 or below is one
// that a system call gives (kill, sigqueue, tgkill, rt_sigqueueinfo with any
// negative code), and the run itself makes no such call but to raise a
// failure: the run creates no timer, asynchronous I/O or message queue,
// whose codes would otherwise be its own. A positive code is the kernel's
// (a fault, the CPU-time limit), and its si_pid is no sender at all.
bool sent_by_another_process(int code, pid_t sender, pid_t own) noexcept;

// Whether a signal already pending when the run starts is the run's own:
// only the kernel's SIGXCPU for CPU time already used (the limit is the
// run's). Any other was raised before the run began, by the parent or by
// another process, whatever its sender says.
bool pending_at_start_is_the_runs(int signal, int code) noexcept;

}  // namespace runtime::linux_fault::signal_sender
