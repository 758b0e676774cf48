/*
 * Hands each raised failure to last_chance_handler, which never returns.
 */
#include "runtime/raise.hpp"

#include "runtime/termination.hpp"

namespace runtime {

void raise_failure(const check_failure& failure) noexcept { last_chance_handler(failure); }

}  // namespace runtime
