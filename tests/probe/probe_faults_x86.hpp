// The faults of x86 instructions that 32-bit and 64-bit code raise alike,
// for the probe files of both modes.
#pragma once

#include <cstdint>
#include <string_view>

#include "tests/probe/probe_faults.hpp"

namespace probe::x86 {

// pushf and popf take the flags at the mode's width; the flags that the
// helpers set are in the low 32 bits.
#if defined(__x86_64__)
#define PROBE_X86_STACK_POINTER "%%rsp"
#else
#define PROBE_X86_STACK_POINTER "%%esp"
#endif

// A helper stays out of line and unchecked by the undefined-behaviour
// sanitizer, which would otherwise report the fault itself.
__attribute__((noinline, no_sanitize("undefined"))) inline int misaligned_read() {
  alignas(8) static char bytes[16] = {};
  const char* volatile address = bytes + 1;
  int value;
  asm volatile(
      "pushf\n\t"
      "orl $0x40000, (" PROBE_X86_STACK_POINTER
      ")\n\t"
      "popf\n\t"
      "movl (%1), %0"
      : "=r"(value)
      : "r"(address)
      : "memory", "cc");
  return value;
}

__attribute__((noinline, no_sanitize("undefined"))) inline void single_step() {
  asm volatile(
      "pushf\n\t"
      "orl $0x100, (" PROBE_X86_STACK_POINTER
      ")\n\t"
      "popf\n\t"
      "nop" ::
          : "memory", "cc");
}

// INT_MIN / -1 with the divisor at base + index * 4: read without the
// scale, the address holds a zero.
__attribute__((noinline, no_sanitize("undefined"))) inline int divide_at_scaled_index() {
  static volatile const std::int32_t divisors[3] = {0, 0, -1};
  const std::intptr_t index = 2;
  int quotient;
  asm volatile(
      "cltd\n\t"
      "idivl (%1,%2,4)"
      : "=a"(quotient)
      : "r"(divisors), "r"(index), "a"(INT32_MIN)
      : "edx", "cc", "memory");
  return quotient;
}

inline volatile std::intptr_t result_sink;

inline void read_misaligned() { result_sink = misaligned_read(); }
inline void hlt() { asm volatile("hlt"); }
inline void ud2() { asm volatile("ud2"); }
inline void int3() { asm volatile("int3"); }

inline constexpr processor::instruction_faults faults{
    .misaligned_read = read_misaligned,
    .privileged_instruction = hlt,
    .illegal_instruction = ud2,
    .breakpoint = int3,
};

// Raises the fault called `name` if it is one of these.
inline void raise_x86_fault(std::string_view name) {
  if (name == "overflow-trap") {
    asm volatile("int $4");
  } else if (name == "single-step") {
    single_step();
  } else if (name == "divide-overflow-scaled-index") {
    result_sink = divide_at_scaled_index();
  } else {
    processor::raise_instruction_fault(faults, name);
  }
}

}  // namespace probe::x86
