// The processor faults that the run-time turns into failures, and the
// failure each one becomes. The platform's fault handler decides which fault
// it has; the kinds and messages are the same on every platform.
#pragma once

#include <cstdint>

#include "runtime/check_failure.hpp"

namespace runtime {

enum class processor_fault {
  // An access violation at an address that is a multiple of 4 and whose
  // address 4096 bytes higher can be read: often a stack overflow that the
  // platform did not report as one.
  erroneous_memory_access,
  access_violation,
  stack_overflow,
  int_divide_by_zero,
  int_overflow,
  array_bounds_exceeded,
  datatype_misalignment,
  priv_instruction,
  single_step,
  noncontinuable_exception,
  invalid_disposition,
  // Any other fault, and any signal that is not a fault of the program's own.
  other,
};

// The failure that `fault` becomes; its message carries no location.
check_failure fault_failure(processor_fault fault) noexcept;

// Which of the two access-violation rows a violation at `address` falls in;
// `readable` tells whether one byte at an address can be read, without
// faulting.
processor_fault classify_access_violation(std::uintptr_t address,
                                          bool (*readable)(std::uintptr_t) noexcept) noexcept;

}  // namespace runtime
