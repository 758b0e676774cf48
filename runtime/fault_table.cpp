/*
 * Maps each classified fault to the failure kind and message of the report, and splits access
 * violations in two with a memory probe that the caller supplies. Neither function keeps state of
 * its own, so a handler can classify first and look up the failure afterwards.
 */
#include "runtime/fault_table.hpp"

namespace runtime {

check_failure fault_failure(processor_fault fault) noexcept {
  using enum failure_kind;
  switch (fault) {
    case processor_fault::erroneous_memory_access:
      return {storage_error, "stack overflow (or erroneous memory access)"};
    case processor_fault::access_violation:
      return {program_error, "EXCEPTION_ACCESS_VIOLATION"};
    case processor_fault::stack_overflow:
      return {storage_error, "EXCEPTION_STACK_OVERFLOW"};
    case processor_fault::int_divide_by_zero:
      return {constraint_error, "EXCEPTION_INT_DIVIDE_BY_ZERO"};
    case processor_fault::int_overflow:
      return {constraint_error, "EXCEPTION_INT_OVERFLOW"};
    case processor_fault::array_bounds_exceeded:
      return {constraint_error, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"};
    case processor_fault::datatype_misalignment:
      return {constraint_error, "EXCEPTION_DATATYPE_MISALIGNMENT"};
    case processor_fault::priv_instruction:
      return {program_error, "EXCEPTION_PRIV_INSTRUCTION"};
    case processor_fault::single_step:
      return {program_error, "EXCEPTION_SINGLE_STEP"};
    case processor_fault::noncontinuable_exception:
      return {program_error, "EXCEPTION_NONCONTINUABLE_EXCEPTION"};
    case processor_fault::invalid_disposition:
      return {program_error, "EXCEPTION_INVALID_DISPOSITION"};
    // No default label, so a compiler that checks switches over enums can point out a new
    // enumerator without a row here.
    case processor_fault::other:
      break;
  }
  return {program_error, "unhandled signal"};
}

processor_fault classify_access_violation(std::uintptr_t address,
                                          bool (*readable)(std::uintptr_t) noexcept) noexcept {
  // The alignment test comes first, so 0x1002 (remainder 2) is never probed, while 0x1004 probes
  // 0x2004. In the topmost 4096 bytes the unsigned sum wraps round to a low address.
  if (address % 4 == 0 && readable(address + 4096)) {
    return processor_fault::erroneous_memory_access;
  }
  return processor_fault::access_violation;
}

}  // namespace runtime
