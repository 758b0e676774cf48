// The part of the Windows fault conversion that does not depend on how the
// handler is registered: which exceptions are faults, the fault each one
// becomes, and its report on a reserved stack. Each architecture's file
// registers the handler and switches to that stack.
#pragma once

#include <windows.h>

namespace runtime::windows_fault {

// Whether the handler reports `record`: true once, for the first fault of
// the run, which is kept (copied off the faulting stack, which may be
// nearly used up). False for anything that is not a fault, and for the
// report's own probe of memory: those go on to the next handler. Does not
// return for a fault while a report is being made.
bool take(const EXCEPTION_RECORD& record) noexcept;

// Moves the thread's recorded stack bounds to the reserved stack and returns
// its top, aligned to 64 bytes. The system dispatches an exception only
// through frames within those bounds, and the report may raise one (the
// probe in IsBadCodePtr).
unsigned char* enter_reserved_stack(NT_TIB& thread_block) noexcept;

// Classifies the kept fault and ends the run with its report; called on the
// reserved stack.
[[noreturn]] void report_kept_fault() noexcept;

}  // namespace runtime::windows_fault
