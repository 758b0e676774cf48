// Fault conversion on x86-64 Windows through a vectored exception handler:
// it sees each exception before any frame-based handler does, and ends the
// run with the report of a processor fault.
//
// After EXCEPTION_STACK_OVERFLOW little stack is left (about 1.7 KB under
// Wine), too little for the report. So the handler only copies the
// exception record on the faulting stack, then moves to a reserved static
// stack and classifies and reports there.
#include <windows.h>

#include "runtime/fault_conversion.hpp"
#include "runtime/windows_fault_classification.hpp"

namespace runtime {
namespace {

[[noreturn]] void report_on_reserved_stack() noexcept {
  // gs:0x30 holds the thread block's own address (NtCurrentTeb() of the
  // header trips a false -Warray-bounds in g++ 12).
  NT_TIB* tib = nullptr;
  asm("movq %%gs:0x30, %0" : "=r"(tib));
  unsigned char* const top = windows_fault::enter_reserved_stack(*tib);
  void (*const target)() noexcept = windows_fault::report_kept_fault;
  // 32 bytes of home space below the top keep the call 16-byte aligned.
  asm volatile(
      "movq %0, %%rsp\n\t"
      "subq $32, %%rsp\n\t"
      "call *%1\n\t"
      "ud2"
      :
      : "r"(top), "r"(target)
      : "memory");
  __builtin_unreachable();
}

// A misaligned access faults only with the alignment-check flag set; the
// handler's own code must not fault the same way.
void clear_alignment_check() noexcept {
  asm volatile(
      "pushfq\n\t"
      "andq $~0x40000, (%%rsp)\n\t"
      "popfq"
      :
      :
      : "memory", "cc");
}

LONG CALLBACK on_exception(EXCEPTION_POINTERS* exception) {
  clear_alignment_check();
  if (!windows_fault::take(*exception->ExceptionRecord)) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  report_on_reserved_stack();
}

}  // namespace

// A write to a pipe without a reader simply fails on Windows; there is no
// signal to turn off.
void run_with_fault_conversion(void (*body)() noexcept) noexcept {
  // First in the list of vectored handlers.
  void* const handler = AddVectoredExceptionHandler(1, on_exception);
  body();
  if (handler != nullptr) {
    RemoveVectoredExceptionHandler(handler);
  }
}

}  // namespace runtime
