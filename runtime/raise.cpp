#include "runtime/raise.hpp"

#include <new>

namespace runtime {
namespace {

// Plain storage, so that keeping a failure costs the run no static
// constructor or destructor of its own.
alignas(check_failure) unsigned char kept_storage[sizeof(check_failure)];
const check_failure* kept_failure = nullptr;

}  // namespace

void raise_failure(const check_failure& failure) {
  kept_failure = new (kept_storage) check_failure(failure);
  throw failure;
}

const check_failure* raised_failure() noexcept { return kept_failure; }

}  // namespace runtime
