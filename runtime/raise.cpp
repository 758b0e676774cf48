#include "runtime/raise.hpp"

namespace runtime {
namespace {

check_failure kept_failure(failure_kind::program_error, "");
bool failure_kept = false;

}  // namespace

void raise_failure(const check_failure& failure) {
  kept_failure = failure;
  failure_kept = true;
  throw failure;
}

const check_failure* raised_failure() noexcept { return failure_kept ? &kept_failure : nullptr; }

}  // namespace runtime
