// The part of the Windows fault conversion that does not depend on how the
// handler is registered: which exceptions it leaves alone, the row each one
// becomes, the claim on the run's report, and the reserved stack the report
// is made on. Each architecture's file registers the handler and switches to
// that stack.
#pragma once

#include <windows.h>

namespace runtime::windows_fault {

// Claims the run's report for `record`, an exception that the handler is to
// report, and keeps a copy of it (off the faulting stack, which may be
// nearly used up). False for the report's own probe of memory, which the
// prober handles itself: pass it on. Does not return for an exception while
// a report is under way (see begin_fault_report).
bool take(const EXCEPTION_RECORD& record) noexcept;

// Moves the thread's recorded stack bounds to the reserved stack and returns
// its top, aligned to 64 bytes. The system dispatches an exception only
// through frames within those bounds, and the report may raise one (the
// probe in IsBadCodePtr).
unsigned char* enter_reserved_stack(NT_TIB& thread_block) noexcept;

// Classifies the kept exception and ends the run with its report; called on
// the reserved stack.
[[noreturn]] void report_kept_fault() noexcept;

}  // namespace runtime::windows_fault
