/*
 * Starts a program with chosen standard streams, feeds it input, collects its output up to a
 * deadline and reports how it ended. Each output's kind first becomes a pair of descriptors, one
 * for the child and one for the parent; after the fork the child installs its ends and executes
 * the program, while the parent drops those ends and polls its own. Setup errors in the parent
 * throw, but the child can only report one through its exit status, 126 or 127.
 */
#include "tests/support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace test_support {
namespace {

[[noreturn]] void fail(const char* what) { throw std::runtime_error(what); }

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
      // Duplicates share one file offset, so output and error text land in the file in the order
      // written instead of overwriting each other.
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
      // With no reader left, the child's writes raise SIGPIPE, or give EPIPE where it ignores that
      // signal.
      close(ends[0]);
      return {ends[1], -1};
  }
  fail("sink");
}

// Puts `fd` in place as descriptor `target` of the child, or closes it.
void install(int fd, int target) {
  // The copy dup2 makes lacks the close-on-exec flag, so it survives execv while the original
  // descriptor does not.
  if (fd < 0) {
    close(target);
  } else if (dup2(fd, target) < 0) {
    // _exit skips the exit handlers and stdio buffers copied from the test runner.
    _exit(127);
  }
}

std::string read_all(int fd) {
  std::string text;
  // The offset is shared with the child's duplicates and stands where its last write ended.
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

}  // namespace

bool sink_available(sink) noexcept { return true; }

child_result run_child(const std::string& program, const child_options& options) {
  int shared_file = -1;
  if (options.out == sink::shared_file || options.err == sink::shared_file) {
    char name[] = "/tmp/child-streams-XXXXXX";
    shared_file = mkostemp(name, O_CLOEXEC);
    if (shared_file < 0) fail("mkostemp");
    // The nameless file lasts until its last descriptor closes.
    unlink(name);
  }
  const stream_ends out = open_sink(options.out, shared_file);
  const stream_ends err = open_sink(options.err, shared_file);
  int input[2];
  if (pipe2(input, O_CLOEXEC) != 0) fail("pipe2");

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : options.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    // The test runner's dispositions are not the program's: start it with
    // the defaults, as a shell would.
    signal(SIGPIPE, SIG_DFL);
    if (options.unlimited_stack) {
      const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
      if (setrlimit(RLIMIT_STACK, &unlimited) != 0) _exit(126);
    }
    install(input[0], 0);
    install(out.child, 1);
    install(err.child, 2);
    execv(program.c_str(), argv.data());
    _exit(127);
  }

  // While the parent held a write end, the pipe would never report end of file and the loop below
  // would run to the deadline.
  for (const int fd : {out.child, err.child, input[0]}) {
    if (fd >= 0) close(fd);
  }
  // Small inputs fit the pipe; the child need not read them.
  if (!options.input.empty() &&
      write(input[1], options.input.data(), options.input.size()) < 0) {
    fail("write input");
  }
  close(input[1]);

  child_result result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  // poll skips negative descriptors, so -1 serves both for a stream not captured and for one that
  // has ended.
  pollfd fds[2] = {{out.parent, POLLIN, 0}, {err.parent, POLLIN, 0}};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // Recomputed each round, so a child that keeps writing cannot extend its time.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) fail("poll");
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      // A packet socket keeps write boundaries: writes of 5 and 3 bytes are recorded as 5, 3.
      if (i == 0 && options.out == sink::packets) result.out_writes.push_back(static_cast<std::size_t>(n));
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }

  int status = 0;
  if (waitpid(pid, &status, 0) != pid) fail("waitpid");
  result.exited = WIFEXITED(status);
  // A child killed at the deadline gives exited false, exit_code -1 and signal 9.
  result.exit_code = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (shared_file >= 0) {
    result.out = read_all(shared_file);
    close(shared_file);
  }
  return result;
}

}  // namespace test_support
