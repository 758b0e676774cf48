#include "runtime/program.hpp"

#include "runtime/fault_conversion.hpp"
#include "runtime/floating_point.hpp"
#include "runtime/standard_files.hpp"
#include "runtime/termination.hpp"

namespace runtime {
namespace {

command_line kept_command_line;
void (*program_main)() = nullptr;

// The run under the fault conversion: the run-time's units, the standard
// files last, then the program's main procedure and the finalisation. A
// failure ends the run where it is raised.
void run_under_fault_conversion() noexcept {
  initialize_standard_files();
  program_main();
  finalize_runtime();
}

}  // namespace

const command_line& program_command_line() noexcept { return kept_command_line; }

// In a fixed order: the state of the process first, the run-time's units
// after it.
int run_program(int argc, char** argv, char** envp, void (*main_procedure)()) {
  kept_command_line = {argc, argv, envp};
  program_main = main_procedure;
  set_default_floating_point_environment();
  run_with_fault_conversion(run_under_fault_conversion);
  return complete_run_status;
}

}  // namespace runtime
