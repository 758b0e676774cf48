// The fault handler's side of runtime/report_character.hpp on Linux: the
// count of the report's characters that a signal found between the write
// system call of one of them and its count.
#pragma once

#include <signal.h>
#include <ucontext.h>

namespace runtime::linux_fault::report_character {

// Called first in the handler of every signal, before anything reads the
// report's count: when `context` is the report's own write, interrupted
// after the system call returned and before the count was stored, the
// count is stored as the call's result says. The interrupted code never
// goes on (no handler returns), so the count is right from then on.
void settle_interrupted_put(const siginfo_t& info, const ucontext_t& context) noexcept;

}  // namespace runtime::linux_fault::report_character
