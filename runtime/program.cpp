#include "runtime/program.hpp"

#include <exception>

#include "runtime/check_failure.hpp"
#include "runtime/fault_conversion.hpp"
#include "runtime/floating_point.hpp"
#include "runtime/standard_files.hpp"
#include "runtime/termination.hpp"

namespace runtime {
namespace {

command_line kept_command_line;

// In a fixed order: the state of the process first, the run-time's units
// after it, the standard files last.
void start_up(int argc, char** argv, char** envp, fault_conversion_frame& fault_frame) {
  kept_command_line = {argc, argv, envp};
  set_default_floating_point_environment();
  install_fault_conversion(fault_frame);
  initialize_standard_files();
}

}  // namespace

const command_line& program_command_line() noexcept { return kept_command_line; }

int run_program(int argc, char** argv, char** envp, void (*main_procedure)()) {
  // What the fault conversion keeps on this thread's stack, for the whole run.
  fault_conversion_frame fault_frame;
  try {
    start_up(argc, argv, envp, fault_frame);
    main_procedure();
    finalize_runtime();
    remove_fault_conversion(fault_frame);
  } catch (const check_failure& failure) {
    last_chance_handler(failure);
  } catch (const std::exception& error) {
    last_chance_handler(check_failure(failure_kind::program_error, error.what()));
  } catch (...) {
    last_chance_handler(check_failure(failure_kind::program_error, "unhandled exception"));
  }
  return complete_run_status;
}

}  // namespace runtime
