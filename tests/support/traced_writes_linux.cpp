#include "tests/support/traced_writes_linux.hpp"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <stdexcept>
#include <thread>

namespace test_support::traced_writes {
namespace {

// The system call of a syscall-stop, as the kernel reports it.
__ptrace_syscall_info call_of(pid_t child) {
  __ptrace_syscall_info info{};
  if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0) {
    throw std::runtime_error("PTRACE_GET_SYSCALL_INFO");
  }
  return info;
}

// ptrace's data argument, a word wide.
void* word(long value) { return reinterpret_cast<void*>(value); }

bool is_error_write(const __ptrace_syscall_info& info) {
  return info.op == PTRACE_SYSCALL_INFO_ENTRY && info.entry.nr == SYS_write &&
         info.entry.args[0] == 2;
}

}  // namespace

bool trace_me() noexcept { return ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0; }

outcome follow(pid_t child, const plan& planned, std::chrono::steady_clock::time_point deadline,
               const std::function<void()>& idle, int& status) {
  bool started = false;
  int writes = 0;
  bool in_planned_write = false;
  std::chrono::steady_clock::time_point last_idle = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t stopped = waitpid(child, &status, WNOHANG);
    if (stopped == 0) {
      // The next stop is microseconds away: waiting a tick for each of the
      // hundreds of the start-up would take a second.
      if (std::chrono::steady_clock::now() - last_idle > std::chrono::milliseconds(10)) {
        idle();
        last_idle = std::chrono::steady_clock::now();
      } else {
        std::this_thread::yield();
      }
      continue;
    }
    if (stopped != child) throw std::runtime_error("waitpid traced child");
    if (!WIFSTOPPED(status)) return outcome::ended;
    const int signal = WSTOPSIG(status);
    int passed_on = 0;
    if (!started) {
      // exec's SIGTRAP: the child is the program from here on.
      started = true;
      if (ptrace(PTRACE_SETOPTIONS, child, nullptr,
                 word(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)) != 0) {
        throw std::runtime_error("PTRACE_SETOPTIONS");
      }
    } else if (signal == (SIGTRAP | 0x80)) {
      const __ptrace_syscall_info info = call_of(child);
      const bool planned_entry = is_error_write(info) && ++writes == planned.write_number;
      if ((planned_entry && !planned.at_exit) ||
          (in_planned_write && info.op == PTRACE_SYSCALL_INFO_EXIT)) {
        if (ptrace(PTRACE_DETACH, child, nullptr, word(planned.signal)) != 0) {
          throw std::runtime_error("PTRACE_DETACH");
        }
        return outcome::sent;
      }
      in_planned_write = planned_entry;
    } else {
      passed_on = signal;  // the child's own signal, delivered as it came
    }
    if (ptrace(PTRACE_SYSCALL, child, nullptr, word(passed_on)) != 0) {
      throw std::runtime_error("PTRACE_SYSCALL");
    }
  }
  return outcome::timed_out;
}

}  // namespace test_support::traced_writes
