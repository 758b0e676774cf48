// Runs a program as its users meet it: a child process with its own
// standard streams, captured byte for byte, and its exit status.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace test_support {

// Where one of the child's output streams leads.
enum class sink {
  pipe,            // captured through a pipe
  packets,         // captured through a SOCK_SEQPACKET socket: one packet a write
  shared_file,     // captured in one file together with the other stream
  full_device,     // /dev/full: every write fails with ENOSPC
  closed,          // the descriptor is closed
  broken_pipe,     // a pipe whose reader has gone
};

struct child_options {
  std::vector<std::string> arguments;
  std::string input;  // written to the child's standard input
  sink out = sink::pipe;
  sink err = sink::pipe;
  bool unlimited_stack = false;  // POSIX only: no limit on the stack
  int timeout_seconds = 30;
};

struct child_result {
  std::string out;  // both streams' bytes when they share a file
  std::string err;
  std::vector<std::size_t> out_writes;  // packet sizes, for sink::packets
  bool exited = false;
  int exit_code = -1;
  int signal = 0;  // the signal that ended the child, if any
  bool timed_out = false;
};

child_result run_child(const std::string& program, const child_options& options = {});

// Whether this platform can lead a child's stream to `kind`; tests that need
// a sink it cannot give are skipped.
bool sink_available(sink kind) noexcept;

}  // namespace test_support
