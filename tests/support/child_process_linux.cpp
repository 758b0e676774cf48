#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "tests/support/child_command.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/processor_rows.hpp"
#include "tests/support/traced_writes_linux.hpp"

namespace test_support {
namespace {

using steady = std::chrono::steady_clock;

[[noreturn]] void fail(const char* what) { throw std::runtime_error(what); }

// A file that goes away with its last descriptor.
int unlinked_file() {
  char name[] = "/tmp/child-streams-XXXXXX";
  const int fd = mkostemp(name, O_CLOEXEC);
  if (fd < 0) fail("mkostemp");
  unlink(name);
  return fd;
}

// The child's standard input, written in full before the child starts: a
// child that ends without reading it can then not raise SIGPIPE here.
int input_file(const std::string& input) {
  const int fd = unlinked_file();
  for (std::size_t done = 0; done < input.size();) {
    const ssize_t n = write(fd, input.data() + done, input.size() - done);
    if (n <= 0) fail("write input");
    done += static_cast<std::size_t>(n);
  }
  if (lseek(fd, 0, SEEK_SET) != 0) fail("lseek input");
  return fd;
}

struct stream_ends {
  int child = -1;   // what the child gets as its descriptor; -1 for closed
  int parent = -1;  // what the parent reads; -1 when nothing is captured
};

stream_ends open_sink(sink kind, int shared_file) {
  int ends[2];
  switch (kind) {
    case sink::pipe:
      if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
      return {ends[1], ends[0]};
    case sink::packets:
      if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) fail("socketpair");
      shutdown(ends[1], SHUT_RD);
      return {ends[1], ends[0]};
    case sink::shared_file:
      return {dup(shared_file), -1};
    case sink::full_device: {
      const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
      if (fd < 0) fail("open /dev/full");
      return {fd, -1};
    }
    case sink::closed:
      return {-1, -1};
    case sink::broken_pipe:
      if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
      close(ends[0]);
      return {ends[1], -1};
  }
  fail("sink");
}

// Shrinks the pipe to one page and fills it up to `room` bytes short of its
// capacity; returns the number of filler bytes.
std::size_t prefill(const stream_ends& pipe, std::size_t room) {
  if (fcntl(pipe.parent, F_SETPIPE_SZ, 4096) < 0) fail("F_SETPIPE_SZ");
  const int capacity = fcntl(pipe.parent, F_GETPIPE_SZ);
  if (capacity < 0 || room >= static_cast<std::size_t>(capacity)) fail("stall_err_after");
  const std::string filler(static_cast<std::size_t>(capacity) - room, '#');
  if (write(pipe.child, filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) {
    fail("write filler");
  }
  return filler.size();
}

int resource(limit_kind kind) {
  switch (kind) {
    case limit_kind::file_size:
      return RLIMIT_FSIZE;
    case limit_kind::data:
      return RLIMIT_DATA;
    case limit_kind::address_space:
      return RLIMIT_AS;
    case limit_kind::descriptors:
      return RLIMIT_NOFILE;
    case limit_kind::stack:
      return RLIMIT_STACK;
    case limit_kind::core:
      return RLIMIT_CORE;
    case limit_kind::cpu_time:
      return RLIMIT_CPU;
    case limit_kind::pending_signals:
      return RLIMIT_SIGPENDING;
  }
  fail("limit_kind");
}

// A finite value past the largest that rlim_t holds is the largest finite
// one, RLIM_INFINITY - 1: 0xfffffffe on most 32-bit processors, 0x7ffffffe
// on 32-bit MIPS, whose RLIM_INFINITY is 0x7fffffff (a soft limit above the
// hard one would be refused).
rlim_t rlimit_value(std::uint64_t value) {
  constexpr auto infinity = static_cast<rlim_t>(RLIM_INFINITY);
  if (value == unlimited) return infinity;
  return value >= infinity ? infinity - 1 : static_cast<rlim_t>(value);
}

// What the child applies between fork and exec, prepared before the fork so
// that the child only makes system calls.
struct child_setup {
  std::vector<std::pair<int, rlimit>> limits;
  std::vector<int> ignored;
  sigset_t blocked;
  sigset_t empty;
  bool fixed_initial_stack = false;
  std::vector<int> pending;
  bool cpu_limit_reached = false;
  // The whole environment, when entries are added to the runner's.
  std::vector<std::string> environment;
  std::vector<char*> environment_pointers;
  std::vector<sock_filter> filter;  // empty: none
  bool traced = false;
};

// A seccomp filter: each refused call fails with EPERM, each trapped one
// raises SIGSYS; every other call, and every call of another architecture
// (there is none), is allowed.
std::vector<sock_filter> system_call_filter(const std::vector<long>& refused,
                                            const std::vector<long>& trapped) {
  if (refused.empty() && trapped.empty()) return {};
  std::vector<sock_filter> program{
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, audit_architecture(), 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
  };
  const auto answer = [&](const std::vector<long>& calls, std::uint32_t action) {
    for (const long call : calls) {
      program.push_back(
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
      program.push_back(BPF_STMT(BPF_RET | BPF_K, action));
    }
  };
  answer(refused, SECCOMP_RET_ERRNO | EPERM);
  answer(trapped, SECCOMP_RET_TRAP);
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return program;
}

// A seccomp filter that answers write(2, _, 1) with SIGSYS and allows every
// other call. The filter sees the low half of each 64-bit argument word.
std::vector<sock_filter> one_byte_err_write_filter() {
  constexpr std::uint32_t low_half = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0 : 4;
  return {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, audit_architecture(), 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0]) + low_half),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 2, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2]) + low_half),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 1, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
}

child_setup prepare(const child_options& options) {
  child_setup setup;
  std::vector<resource_limit> limits;
  if (options.unlimited_stack) limits.push_back({limit_kind::stack, unlimited, unlimited});
  limits.insert(limits.end(), options.limits.begin(), options.limits.end());
  for (const resource_limit& limit : limits) {
    setup.limits.push_back(
        {resource(limit.kind), {rlimit_value(limit.soft), rlimit_value(limit.hard)}});
  }
  setup.ignored = options.ignored_signals;
  setup.fixed_initial_stack = options.fixed_initial_stack;
  setup.pending = options.pending_signals;
  setup.cpu_limit_reached = options.cpu_limit_reached_before_exec;
  if (!options.environment.empty()) {
    if (!options.fixed_initial_stack) {
      for (char** entry = environ; *entry != nullptr; ++entry)
        setup.environment.emplace_back(*entry);
    }
    if (children_emulated()) {
      std::string settings = "QEMU_SET_ENV=";
      for (const std::string& entry : options.environment) {
        settings += (settings.back() == '=' ? "" : ",") + entry;
      }
      setup.environment.push_back(settings);
    } else {
      setup.environment.insert(setup.environment.end(), options.environment.begin(),
                               options.environment.end());
    }
  }
  sigemptyset(&setup.empty);
  sigemptyset(&setup.blocked);
  for (const int signal : options.blocked_signals) {
    if (sigaddset(&setup.blocked, signal) != 0) fail("blocked_signals");
  }
  setup.filter = system_call_filter(options.refused_system_calls, options.trapped_system_calls);
  setup.traced = options.err_write_number != 0;
  if (options.one_byte_err_writes_trapped) {
    if (!setup.filter.empty()) fail("one_byte_err_writes_trapped with other filtered calls");
    setup.filter = one_byte_err_write_filter();
  }
  return setup;
}

// The pointers of the child's environment, once `setup` has its place.
void point_environment(child_setup& setup) {
  if (setup.environment.empty()) return;
  for (std::string& entry : setup.environment) setup.environment_pointers.push_back(entry.data());
  setup.environment_pointers.push_back(nullptr);
}

// Spins until the kernel's SIGXCPU is pending: the calls' own time counts
// against the limit.
void use_cpu_time_until_limit() {
  for (sigset_t pending;;) {
    if (sigpending(&pending) == 0 && sigismember(&pending, SIGXCPU) == 1) return;
  }
}

// Sends `signal` to `pid` as `how` asks.
void send_signal(pid_t pid, int signal, sending how, int code) {
  switch (how) {
    case sending::kill:
      kill(pid, signal);
      return;
    case sending::sigqueue:
      sigqueue(pid, signal, sigval{.sival_int = 7});
      return;
    case sending::tgkill:
      syscall(SYS_tgkill, pid, pid, signal);
      return;
    case sending::with_signal_code: {
      siginfo_t info{};
      info.si_signo = signal;
      info.si_code = code;
      info.si_pid = getpid();
      info.si_uid = getuid();
      syscall(SYS_rt_sigqueueinfo, pid, signal, &info);
      return;
    }
  }
}

// Puts `fd` in place as descriptor `target` of the child, or closes it.
void install(int fd, int target) {
  if (fd < 0) {
    close(target);
  } else if (dup2(fd, target) < 0) {
    _exit(127);
  }
}

[[noreturn]] void start_child(const child_command& command, const child_setup& setup, int input,
                              int out, int err) {
  // The runner's dispositions and mask are not the program's: start it with
  // every signal at its default, then apply the options. A runner started
  // from a shell that ignores SIGINT, SIGQUIT or SIGHUP (a background job,
  // nohup) would otherwise hand its children that too.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number != SIGKILL && signal_number != SIGSTOP) signal(signal_number, SIG_DFL);
  }
  sigprocmask(SIG_SETMASK, &setup.empty, nullptr);
  install(input, 0);
  install(out, 1);
  install(err, 2);
  // Only the three standard streams: whatever else the runner has open
  // (CTest's own descriptors among them) would count against a descriptor
  // limit.
  close_range(3, ~0U, 0);
  for (const auto& [resource, limit] : setup.limits) {
    if (setrlimit(resource, &limit) != 0) _exit(126);
  }
  for (const int signal_number : setup.ignored) {
    if (signal(signal_number, SIG_IGN) == SIG_ERR) _exit(126);
  }
  sigprocmask(SIG_BLOCK, &setup.blocked, nullptr);
  for (const int signal_number : setup.pending) {
    if (raise(signal_number) != 0) _exit(126);
  }
  if (setup.cpu_limit_reached) use_cpu_time_until_limit();
  if (setup.fixed_initial_stack) {
    const int persona = personality(0xffffffff);
    if (persona == -1 ||
        personality(static_cast<unsigned long>(persona) | ADDR_NO_RANDOMIZE) == -1) {
      _exit(126);
    }
  }
  if (setup.traced && !traced_writes::trace_me()) _exit(126);
  if (!setup.filter.empty()) {
    const sock_fprog program{static_cast<unsigned short>(setup.filter.size()),
                             const_cast<sock_filter*>(setup.filter.data())};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
      _exit(126);
    }
  }
  if (!setup.environment_pointers.empty()) {
    execvpe(command.file(), command.argv(), setup.environment_pointers.data());
  } else if (setup.fixed_initial_stack) {
    char* const no_environment[] = {nullptr};
    execvpe(command.file(), command.argv(), no_environment);
  } else {
    execvp(command.file(), command.argv());
  }
  _exit(127);
}

std::string read_all(int fd) {
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// The child's captured streams, read as they become ready.
class capture {
 public:
  capture(int out, int err, bool packets)
      : fds_{{out, POLLIN, 0}, {err, POLLIN, 0}}, packets_(packets) {}
  capture(const capture&) = delete;
  capture& operator=(const capture&) = delete;
  ~capture() {
    for (const pollfd& fd : fds_) {
      if (fd.fd >= 0) close(fd.fd);
    }
  }

  bool open() const { return fds_[0].fd >= 0 || fds_[1].fd >= 0; }

  // Waits up to `timeout` for output (on standard output only if
  // `out_only`), then reads what is ready; false if nothing was.
  bool read_ready(std::chrono::milliseconds timeout, child_result& result, bool out_only = false) {
    const nfds_t count = out_only ? 1 : 2;
    const int ready = poll(fds_, count, static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR) fail("poll");
    if (ready <= 0) return false;
    for (nfds_t i = 0; i < count; ++i) {
      if (fds_[i].fd < 0 || fds_[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds_[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds_[i].fd);
        fds_[i].fd = -1;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      if (i == 0 && packets_) result.out_writes.push_back(static_cast<std::size_t>(n));
    }
    return true;
  }

 private:
  pollfd fds_[2];
  bool packets_;
};

std::chrono::milliseconds until(steady::time_point deadline) {
  return std::max(std::chrono::milliseconds(0),
                  std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady::now()));
}

// Whether the child has ended; reaps it, once.
bool ended(pid_t pid, int& status, bool& reaped) {
  if (!reaped && waitpid(pid, &status, WNOHANG) == pid) reaped = true;
  return reaped;
}

}  // namespace

bool sink_available(sink) noexcept { return true; }
bool linux_controls_available() noexcept { return true; }

child_result run_child(const std::string& program, const child_options& options) {
  // A child's pipe whose reader has gone must never end the runner.
  static const bool sigpipe_ignored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  if (!sigpipe_ignored) fail("SIGPIPE");
  check(options);

  const int shared_file =
      options.out == sink::shared_file || options.err == sink::shared_file ? unlinked_file() : -1;
  const int input = input_file(options.input);
  const stream_ends out = open_sink(options.out, shared_file);
  const stream_ends err = open_sink(options.err, shared_file);
  std::size_t filler = options.stall_err_after != 0 ? prefill(err, options.stall_err_after) : 0;
  if (options.drain_err_after_ms != 0) {
    filler = prefill(err, options.full_err_room);
    if (!options.full_err_blocks && fcntl(err.child, F_SETFL, O_NONBLOCK) != 0) {
      fail("O_NONBLOCK");
    }
  }
  child_setup setup = prepare(options);
  point_environment(setup);

  const child_command command(program, options.arguments);

  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) start_child(command, setup, input, out.child, err.child);
  for (const int fd : {out.child, err.child, input}) {
    if (fd >= 0) close(fd);
  }

  child_result result;
  capture streams(out.parent, err.parent, options.out == sink::packets);
  const steady::time_point deadline = steady::now() + std::chrono::seconds(options.timeout_seconds);
  int status = 0;
  bool reaped = false;
  constexpr std::chrono::milliseconds tick(1);

  if (setup.traced) {
    const traced_writes::outcome traced = traced_writes::follow(
        pid,
        {.write_number = options.err_write_number,
         .at_exit = options.at_err_write_exit,
         .signal = options.signal_at_err_write},
        deadline, [&] { streams.read_ready(tick, result); }, status);
    reaped = traced == traced_writes::outcome::ended;
  }

  if (options.drain_err_after_ms == child_options::never_drained) {
    // Standard error is left full until the child has ended.
    while (!ended(pid, status, reaped) && until(deadline).count() > 0) {
      streams.read_ready(tick, result, true);
    }
  } else if (options.drain_err_after_ms != 0) {
    // Standard error is left full until the child has begun, and then for
    // the time asked.
    while (result.out.empty() && !ended(pid, status, reaped) && until(deadline).count() > 0) {
      streams.read_ready(tick, result, true);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(options.drain_err_after_ms));
  } else if (filler != 0) {
    // Standard error is left unread until the child is blocked on it.
    int held = 0;
    while (!ended(pid, status, reaped) && until(deadline).count() > 0) {
      if (ioctl(err.parent, FIONREAD, &held) == 0 &&
          static_cast<std::size_t>(held) == filler + options.stall_err_after) {
        result.stalled = true;
        if (options.signal_when_stalled != 0) kill(pid, options.signal_when_stalled);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        break;
      }
      streams.read_ready(tick, result, true);
    }
  }

  if (options.signal_when_ready != 0) {
    while (result.out.empty() && !ended(pid, status, reaped) && until(deadline).count() > 0) {
      streams.read_ready(tick, result, true);
    }
    // A pid that has ended stays the child's until it is reaped.
    for (int i = 0; i < options.signal_count && !reaped; ++i) {
      send_signal(pid, options.signal_when_ready, options.sent_with, options.signal_code);
    }
  }

  // Output is read until both streams end, and the child is polled for
  // once they have: a child past the deadline is killed either way.
  for (;;) {
    if (!streams.open() && ended(pid, status, reaped)) break;
    const std::chrono::milliseconds left = until(deadline);
    if (left.count() == 0) {
      result.timed_out = true;
      if (!reaped) kill(pid, SIGKILL);  // a reaped child's pid may be another's
      break;
    }
    if (streams.open()) {
      streams.read_ready(left, result);
    } else {
      std::this_thread::sleep_for(tick);
    }
  }
  if (!reaped && waitpid(pid, &status, 0) != pid) fail("waitpid");
  if (result.timed_out) {
    // What a killed child wrote is kept; what a descendant may still write
    // is not waited for.
    while (streams.read_ready(std::chrono::milliseconds(0), result)) {
    }
  }

  result.exited = WIFEXITED(status);
  result.exit_code = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.err.erase(0, std::min(filler, result.err.size()));
  if (shared_file >= 0) {
    result.out = read_all(shared_file);
    close(shared_file);
  }
  return result;
}

}  // namespace test_support
