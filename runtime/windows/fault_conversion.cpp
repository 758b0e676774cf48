// The Windows system's part of the fault conversion: which exceptions a
// handler leaves alone, the row each one becomes, and the claim on the
// run's report. Each processor's part registers the handler and switches
// to the reserved stack (runtime/windows/processor_part.hpp).
#include "runtime/fault_conversion.hpp"

#include <x86intrin.h>

#include <cstdint>

#include "runtime/fault_report.hpp"
#include "runtime/fault_table.hpp"
#include "runtime/termination.hpp"
#include "runtime/windows/processor_part.hpp"

namespace runtime::windows_fault {
namespace {

// The alignment-check flag of the processor's flags register.
constexpr unsigned alignment_check_flag = 0x40000;

// The exception being reported, copied off the faulting stack.
EXCEPTION_RECORD fault_record;

// Set while the report probes memory: IsBadCodePtr raises an access
// violation and handles it itself, so the handler must pass it on before it
// goes anywhere near the report's gate.
volatile bool probing = false;

// Whether one byte at `address` can be read.
bool readable(std::uintptr_t address) noexcept {
  probing = true;
  const bool result = IsBadCodePtr(reinterpret_cast<FARPROC>(address)) == 0;
  probing = false;
  return result;
}

// The row that the exception code alone gives; an access violation is then
// a plain one.
processor_fault coarse_row(DWORD code) noexcept {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
      return processor_fault::access_violation;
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

// The row of the exception, with what memory tells of an access violation.
processor_fault classify(const EXCEPTION_RECORD& record) noexcept {
  // The second parameter of an access violation is the address that could
  // not be accessed.
  if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
    return classify_access_violation(static_cast<std::uintptr_t>(record.ExceptionInformation[1]),
                                     readable);
  }
  return coarse_row(record.ExceptionCode);
}

}  // namespace

bool claim(const EXCEPTION_RECORD& record) noexcept {
  __writeeflags(__readeflags() & ~alignment_check_flag);
  if ((record.ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0 || probing) {
    return false;
  }
  // Every exception here is the program thread's own (a fault of an
  // instruction, or RaiseException), so begin_fault_report returns only
  // to have it classified.
  begin_fault_report(coarse_row(record.ExceptionCode));
  fault_record = record;
  return true;
}

void report_kept_fault() noexcept { end_run_after_fault(classify(fault_record)); }

}  // namespace runtime::windows_fault
