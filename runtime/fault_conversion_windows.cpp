// Fault conversion through a vectored exception handler: it sees each
// exception before any frame-based handler does, classifies a processor
// fault by its exception code and ends the run with the fault's report.
//
// After EXCEPTION_STACK_OVERFLOW little stack is left (about 1.7 KB under
// Wine), too little for the report. So the handler only copies the
// exception record on the faulting stack, then moves to a reserved static
// stack and classifies and reports there.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/fault_conversion.hpp"
#include "runtime/fault_table.hpp"
#include "runtime/termination.hpp"

namespace runtime {
namespace {

alignas(64) unsigned char reserved_stack[64 * 1024];

// The fault being reported, copied off the faulting stack.
EXCEPTION_RECORD fault_record;

// The thread that reports a fault; 0, never a thread's id, while none does.
std::atomic<DWORD> reporting_thread{0};

// Set while the reporting thread probes memory: IsBadCodePtr raises an
// access violation and catches it itself.
volatile bool probing = false;

// Whether one byte at `address` can be read.
bool readable(std::uintptr_t address) noexcept {
  probing = true;
  const bool result = IsBadCodePtr(reinterpret_cast<FARPROC>(address)) == 0;
  probing = false;
  return result;
}

// Faults are the codes of error severity that the system defines. Codes of
// lower severity (the C++ unwinder's, debugger notifications, guard pages)
// and codes that programs define themselves (the customer bit) are left to
// whoever raised them, except three that an instruction of the program
// raises.
bool is_fault(DWORD code) noexcept {
  switch (code) {
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_BREAKPOINT:
    case EXCEPTION_SINGLE_STEP:
      return true;
    default:
      return (code & 0xC0000000u) == 0xC0000000u && (code & 0x20000000u) == 0;
  }
}

processor_fault classify(const EXCEPTION_RECORD& record) noexcept {
  switch (record.ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
      // The second parameter is the address that could not be accessed.
      if (record.NumberParameters < 2) {
        return processor_fault::access_violation;
      }
      return classify_access_violation(
          static_cast<std::uintptr_t>(record.ExceptionInformation[1]), readable);
    case EXCEPTION_STACK_OVERFLOW:
      return processor_fault::stack_overflow;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      return processor_fault::int_divide_by_zero;
    case EXCEPTION_INT_OVERFLOW:
      return processor_fault::int_overflow;
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
      return processor_fault::array_bounds_exceeded;
    case EXCEPTION_DATATYPE_MISALIGNMENT:
      return processor_fault::datatype_misalignment;
    case EXCEPTION_PRIV_INSTRUCTION:
      return processor_fault::priv_instruction;
    case EXCEPTION_SINGLE_STEP:
      return processor_fault::single_step;
    case EXCEPTION_NONCONTINUABLE_EXCEPTION:
      return processor_fault::noncontinuable_exception;
    case EXCEPTION_INVALID_DISPOSITION:
      return processor_fault::invalid_disposition;
    default:
      return processor_fault::other;
  }
}

[[noreturn]] void report_fault() noexcept {
  end_run_after_fault(fault_failure(classify(fault_record)));
}

[[noreturn]] void report_on_reserved_stack() noexcept {
  unsigned char* const top = reserved_stack + sizeof reserved_stack;
  // The system dispatches an exception only through frames within the
  // thread's recorded stack bounds, and the report may raise one: the probe
  // in IsBadCodePtr, or a failed write while finalising. gs:0x30 holds the
  // thread block's own address (NtCurrentTeb() of the header trips a false
  // -Warray-bounds in g++ 12).
  NT_TIB* tib = nullptr;
  asm("movq %%gs:0x30, %0" : "=r"(tib));
  tib->StackBase = top;
  tib->StackLimit = reserved_stack;
  void (*const target)() noexcept = report_fault;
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
  if (!is_fault(exception->ExceptionRecord->ExceptionCode)) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  const DWORD self = GetCurrentThreadId();
  DWORD reporter = 0;
  if (!reporting_thread.compare_exchange_strong(reporter, self)) {
    if (reporter == self) {
      if (probing) {
        return EXCEPTION_CONTINUE_SEARCH;
      }
      // A fault while a fault is being reported: the first report is all
      // there is.
      TerminateProcess(GetCurrentProcess(), failed_run_status);
    }
    // Another thread is ending the run.
    for (;;) {
      Sleep(INFINITE);
    }
  }
  fault_record = *exception->ExceptionRecord;
  report_on_reserved_stack();
}

}  // namespace

// A write to a pipe without a reader simply fails on Windows; there is no
// signal to turn off.
void install_fault_conversion() noexcept {
  // First in the list of vectored handlers.
  AddVectoredExceptionHandler(1, on_exception);
}

}  // namespace runtime
