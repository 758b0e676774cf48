#include "runtime/windows/fault_classification.hpp"

#include <x86intrin.h>

#include <cstddef>
#include <cstdint>

#include "runtime/fault_conversion.hpp"
#include "runtime/fault_report.hpp"
#include "runtime/fault_table.hpp"
#include "runtime/termination.hpp"

namespace runtime::windows_fault {
namespace {

// A page of x86 and x86-64 Windows.
constexpr std::size_t page_size = 4096;

// The reserved stack, with a page below it that prepare_thread makes
// inaccessible: a report that overruns the stack faults there instead of
// overwriting what lies below.
alignas(page_size) unsigned char reserved_area[page_size + 64 * 1024];
unsigned char* const reserved_stack = reserved_area + page_size;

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

// Adds the flags that keep the error dialogs away to the error mode the
// process inherits.
int __cdecl set_error_mode() {
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
  return 0;
}

// The C library's start-up calls the initializers in the sections
// .CRT$XIA to .CRT$XIZ, in the order of their names, before the rest of
// its work: the relocations, the thread-local storage, the static
// constructors. Only its own .CRT$XIAA comes before this one.
[[gnu::section(".CRT$XIB"), gnu::used]] int(__cdecl* error_mode_initializer)() = set_error_mode;

}  // namespace

bool prepare_thread() noexcept {
  DWORD previous = 0;
  if (VirtualProtect(reserved_area, page_size, PAGE_NOACCESS, &previous) == 0) {
    return false;
  }
  ULONG size = guaranteed_stack;
  return SetThreadStackGuarantee(&size) != 0;
}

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

unsigned char* enter_reserved_stack(NT_TIB& thread_block) noexcept {
  unsigned char* const top = reserved_area + sizeof reserved_area;
  // Compared as addresses, which the two separate objects' pointers are not.
  const auto address = [](void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); };
  if (address(thread_block.StackBase) < address(top)) {
    thread_block.StackBase = top;
  }
  if (address(thread_block.StackLimit) > address(reserved_stack)) {
    thread_block.StackLimit = reserved_stack;
  }
  return top;
}

void report_kept_fault() noexcept { end_run_after_fault(classify(fault_record)); }

}  // namespace runtime::windows_fault
