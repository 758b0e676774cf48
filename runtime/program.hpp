// The run of a program on this run-time: start-up, the program's main
// procedure, and the end of the run.
#pragma once

namespace runtime {

// What the platform passed to the program entry. The run-time keeps it for
// the whole run; the system itself uses none of it.
struct command_line {
  int argument_count = 0;
  char** arguments = nullptr;
  char** environment = nullptr;
};

const command_line& program_command_line() noexcept;

// Runs `main_procedure` between the run-time's start-up and its
// finalisation, and returns the exit status of the complete run. A failure
// raised in `main_procedure`, or in the start-up, ends the process where it
// is raised instead, with exit status 1.
int run_program(int argc, char** argv, char** envp, void (*main_procedure)());

}  // namespace runtime
