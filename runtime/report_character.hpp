// One character of the failure report to standard error, with the count of
// the characters that are out kept exactly, so that a second failure that
// cuts the report short sends each of the rest once and leaves no hole. Each
// system's file provides it (runtime/<system>/report_character.cpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>

namespace runtime::report_character {

// Puts text[written] out through `stream` (standard error's stream as it
// stands) and, once it is out, counts it: `written` becomes one more.
// Returns 0 then, or the error number of a write that failed, with `written`
// as it was. Safe in a signal handler; takes nothing from the heap.
//
// What a second failure finds in `written` is exact where the count and the
// write cannot be told apart by the interruption:
// - on Linux, while `stream` is still the C library's own standard error on
//   descriptor 2 with nothing buffered, the character goes out with the
//   run-time's own write system call, the one the unbuffered stream makes;
//   the fault handler settles a count that the interruption left between
//   the call and the count from the interrupted registers
//   (runtime/linux/report_character.hpp);
// - through a stream put in place of that one, the run's asynchronous
//   signals (SIGABRT, SIGXCPU) are held back across the stream's write and
//   the count, so only a failure in the stream's own code lands between
//   them; its character counts as not out, and goes out again: a character
//   may be repeated, none is left out;
// - on Windows, through the stream, as in the case before.
int put(std::FILE* stream, const char* text, std::atomic<std::size_t>& written) noexcept;

}  // namespace runtime::report_character
