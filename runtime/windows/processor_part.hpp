// The seam between the Windows system's part of the fault conversion and
// each processor's part (processor_part_<processor>.cpp), which registers
// the handler, reads the thread block and switches to the reserved stack.
// The system's part gives what does not depend on how the handler is
// registered: the process's error mode (error_mode.cpp), the thread's
// set-up and the reserved stack (reserved_stack.cpp), and which exceptions
// a handler leaves alone, the row each one becomes and the claim on the
// run's report (fault_conversion.cpp).
#pragma once

#include <windows.h>

namespace runtime::windows_fault {

// The C library's initializer that sets the error mode (error_mode.cpp):
// no error dialog. An exception that escapes the handlers (one of the C
// library's start-up or exit, say) ends the process with its code instead
// of waiting on a desktop for a click, as a console program run by scripts
// and CI must; nor a dialog for a missing drive or file. The parent's flags
// are kept. The C library's start-up calls it before the rest of its work
// (the relocations, the thread-local storage, the command line, the static
// constructors); only what runs before the program's entry point (the
// system's loader) and the C library's first initializer come before it.
// prepare_thread refers to it, so that the linker keeps it: nothing else
// does, and a static library's object that nothing refers to is left out.
extern int(__cdecl* error_mode_initializer)();

// The calling thread's block: provided by each processor's part, which
// reads it from the segment register that holds it.
NT_TIB& thread_block() noexcept;

// Sets up what the handlers rely on, for the calling thread and the
// process; false when the guard page or the stack guarantee cannot be set.
//  - The inaccessible page below the reserved stack.
//  - A stack guarantee of guaranteed_stack bytes: after a stack overflow
//    the system makes that much stack below the fault available, which the
//    exception's delivery itself takes (the saved processor state with its
//    extended registers, the exception record, the dispatcher's frames) and
//    the handler until it has copied the record and left for the reserved
//    stack.
bool prepare_thread() noexcept;
inline constexpr unsigned long guaranteed_stack = 32 * 1024;

// The first steps of every handler: clears the alignment-check flag (a
// misaligned access faults only while it is set, and the handler's own
// code must not fault the same way), passes on an unwind that goes through
// the handler's frame and the report's own probe of memory (IsBadCodePtr
// raises an access violation and handles it itself), and claims the run's
// report for the rest, keeping a copy of the record (off the faulting
// stack, which may be nearly used up). True when the handler is then to
// report on the reserved stack. Does not return for an exception while a
// report is under way (see begin_fault_report).
bool claim(const EXCEPTION_RECORD& record) noexcept;

// Widens the thread's recorded stack bounds to enclose the reserved stack as
// well as the faulting one, and returns the reserved stack's top, aligned to
// a page. The system dispatches an exception only through frames within
// those bounds, and the report may raise one (the probe in IsBadCodePtr);
// and the walkers that stop where a frame leaves them
// (RtlCaptureStackBackTrace) then go on from the report, across the switch,
// to the faulting function.
unsigned char* enter_reserved_stack(NT_TIB& thread_block) noexcept;

// Classifies the kept exception and ends the run with its report; called on
// the reserved stack.
[[noreturn]] void report_kept_fault() noexcept;

}  // namespace runtime::windows_fault
