#include "runtime/program.hpp"

#include <cfenv>
#include <cstdint>
#include <exception>

#include "runtime/check_failure.hpp"
#include "runtime/fault_conversion.hpp"
#include "runtime/standard_files.hpp"
#include "runtime/termination.hpp"

namespace runtime {
namespace {

command_line kept_command_line;

// The default floating-point environment: every exception masked, no flag
// raised, rounding to nearest. On x86-64 the three instructions are written
// here rather than called from the shared math library, which the program
// would otherwise load for this alone, at a cost larger than the rest of its
// own start-up.
void set_default_floating_point_environment() noexcept {
#if defined(__x86_64__)
  // x87: all exceptions masked, round to nearest, 64-bit significand.
  const std::uint16_t x87_control = 0x037f;
  // SSE: all exceptions masked, round to nearest, no flush to zero.
  const std::uint32_t sse_control = 0x1f80;
  asm volatile(
      "fnclex\n\t"
      "fldcw %0\n\t"
      "ldmxcsr %1"
      :
      : "m"(x87_control), "m"(sse_control));
#else
  std::fesetenv(FE_DFL_ENV);
#endif
}

// In a fixed order: the state of the process first, the run-time's units
// after it, the standard files last.
void start_up(int argc, char** argv, char** envp) {
  kept_command_line = {argc, argv, envp};
  set_default_floating_point_environment();
  install_fault_conversion();
  initialize_standard_files();
}

}  // namespace

const command_line& program_command_line() noexcept { return kept_command_line; }

int run_program(int argc, char** argv, char** envp, void (*main_procedure)()) {
  try {
    start_up(argc, argv, envp);
    main_procedure();
    finalize_runtime();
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
