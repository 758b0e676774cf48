#include "runtime/windows_fault_classification.hpp"

#include <atomic>
#include <cstdint>

#include "runtime/fault_table.hpp"
#include "runtime/termination.hpp"

namespace runtime::windows_fault {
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

}  // namespace

bool take(const EXCEPTION_RECORD& record) noexcept {
  if (!is_fault(record.ExceptionCode)) {
    return false;
  }
  const DWORD self = GetCurrentThreadId();
  DWORD reporter = 0;
  if (!reporting_thread.compare_exchange_strong(reporter, self)) {
    if (reporter == self) {
      if (probing) {
        return false;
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
  fault_record = record;
  return true;
}

unsigned char* enter_reserved_stack(NT_TIB& thread_block) noexcept {
  unsigned char* const top = reserved_stack + sizeof reserved_stack;
  thread_block.StackBase = top;
  thread_block.StackLimit = reserved_stack;
  return top;
}

void report_kept_fault() noexcept { end_run_after_fault(fault_failure(classify(fault_record))); }

}  // namespace runtime::windows_fault
