/*
 * Turns a raise into a return value: raised_by sets a jump target and arms it, and raise_failure
 * stores the failure and jumps back there.
 */
#include "tests/support/raised_failure.hpp"

#include <csetjmp>
#include <cstdlib>

#include "runtime/raise.hpp"

namespace test_support {
namespace {

std::jmp_buf raise_target;
bool armed = false;
std::optional<runtime::check_failure> raised;

}  // namespace

std::optional<runtime::check_failure> raised_by(void (*call)(void* context), void* context) {
  raised.reset();
  if (setjmp(raise_target) == 0) {
    armed = true;
    call(context);
    armed = false;
    return std::nullopt;
  }
  // The jump skips the disarming after the call, so it is done here too; a later raise outside
  // raised_by then aborts.
  armed = false;
  return raised;
}

}  // namespace test_support

namespace runtime {

// A raise outside raised_by has nowhere to go back to.
void raise_failure(const check_failure& failure) noexcept {
  if (!test_support::armed) {
    std::abort();
  }
  test_support::raised = failure;
  std::longjmp(test_support::raise_target, 1);
}

}  // namespace runtime
