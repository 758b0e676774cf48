// Fault conversion on x86-64 Windows through a frame-based handler: the
// frame of run_with_fault_conversion's body call has an exception handler
// in its unwind data, so the system offers it every exception that the
// run raises and that no nearer frame handles (IsBadReadPtr's probe, say,
// stays handled), whatever its code. It sees them before the C library's
// start-up frame does, whose filter would resume an INT_OVERFLOW or a
// misalignment instead of ending the run.
//
// The stack overflow is the exception: after it little stack is left (about
// 1.7 KB under Wine), too little for the frame walk, so a vectored handler,
// which sees it before any frame does, takes it. Either handler copies the
// exception record, moves to a reserved static stack and classifies and
// reports there.
#include <windows.h>

#include "runtime/fault_conversion.hpp"
#include "runtime/raise.hpp"
#include "runtime/windows/processor_part.hpp"

// The frames written in assembly: g++ gives a C++ function no handler of
// its own, nor unwind data for a change of the stack pointer by hand.
//
// The frame with the handler. The nop keeps the return address out of the
// epilogue, where the unwinder would take it for one.
extern "C" void runtime_call_in_fault_frame(void (*body)() noexcept) noexcept;
extern "C" EXCEPTION_DISPOSITION runtime_on_frame_exception(EXCEPTION_RECORD* record, void* frame,
                                                            CONTEXT* context,
                                                            void* dispatcher_context);
asm(R"(
	.text
	.globl	runtime_call_in_fault_frame
	.def	runtime_call_in_fault_frame; .scl 2; .type 32; .endef
	.seh_proc	runtime_call_in_fault_frame
runtime_call_in_fault_frame:
	subq	$40, %rsp
	.seh_stackalloc	40
	.seh_endprologue
	.seh_handler	runtime_on_frame_exception, @except
	call	*%rcx
	nop
	addq	$40, %rsp
	ret
	.seh_endproc
)");

// Calls `target` with the stack pointer at `top` (16-byte aligned), with
// 32 bytes of home space below it. The frame keeps the caller's stack
// pointer in rbp, which its unwind data name as the frame register: a
// debugger's backtrace, or Windows Error Reporting's, from anywhere in
// `target` goes on from this frame to the caller's, on the faulting stack.
// The ud2 keeps the return address inside the function.
extern "C" [[noreturn]] void runtime_call_on_stack(unsigned char* top,
                                                   void (*target)() noexcept) noexcept;
asm(R"(
	.text
	.globl	runtime_call_on_stack
	.def	runtime_call_on_stack; .scl 2; .type 32; .endef
	.seh_proc	runtime_call_on_stack
runtime_call_on_stack:
	pushq	%rbp
	.seh_pushreg	%rbp
	movq	%rsp, %rbp
	.seh_setframe	%rbp, 0
	.seh_endprologue
	leaq	-32(%rcx), %rsp
	call	*%rdx
	ud2
	.seh_endproc
)");

namespace runtime {
namespace {

// Set once a report is made on the reserved stack: the vectored handler
// then takes every exception of the report, before the system's frame walk
// goes back across the switch to the faulting stack, whose frames'
// handlers belong to the run that the report is ending.
volatile bool reporting_on_reserved_stack = false;

[[noreturn]] void report_on_reserved_stack() noexcept {
  unsigned char* const top = windows_fault::enter_reserved_stack(windows_fault::thread_block());
  reporting_on_reserved_stack = true;
  runtime_call_on_stack(top, windows_fault::report_kept_fault);
}

// What the vectored handler takes: the stack overflow, and once the report
// is on the reserved stack, everything. It sees an overflow before any
// frame does, so a frame inside the run that would handle one is passed
// over (the 32-bit handler, a frame's, honours it): the frame walk needs
// more stack than an overflow leaves.
bool vectored_handler_takes(const EXCEPTION_RECORD& record) noexcept {
  return record.ExceptionCode == EXCEPTION_STACK_OVERFLOW || reporting_on_reserved_stack;
}

LONG CALLBACK on_first_chance(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
  if (!vectored_handler_takes(record) || !windows_fault::claim(record)) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  report_on_reserved_stack();
}

}  // namespace

// gs:0x30 holds the thread block's own address (NtCurrentTeb() of the
// header trips a false -Warray-bounds in g++ 12).
NT_TIB& windows_fault::thread_block() noexcept {
  NT_TIB* tib = nullptr;
  asm("movq %%gs:0x30, %0" : "=r"(tib));
  return *tib;
}

}  // namespace runtime

extern "C" EXCEPTION_DISPOSITION runtime_on_frame_exception(EXCEPTION_RECORD* record,
                                                            void* /*frame*/, CONTEXT* /*context*/,
                                                            void* /*dispatcher_context*/) {
  if (!runtime::windows_fault::claim(*record)) {
    return ExceptionContinueSearch;
  }
  runtime::report_on_reserved_stack();
}

namespace runtime {

// A write to a pipe without a reader simply fails on Windows; there is no
// signal to turn off.
void run_with_fault_conversion(void (*body)() noexcept) noexcept {
  // First in the list of vectored handlers.
  void* const first_chance = AddVectoredExceptionHandler(1, on_first_chance);
  if (first_chance == nullptr || !windows_fault::prepare_thread()) {
    raise_failure(conversion_not_installed());
  }
  runtime_call_in_fault_frame(body);
  RemoveVectoredExceptionHandler(first_chance);
}

}  // namespace runtime
