// The faults of x86-64 instructions that the probe raises: those of 32-bit
// code, and divisions whose divisor lies where only 64-bit code puts it.
#include <cstdint>
#include <string_view>

#include "tests/probe/probe_faults.hpp"
#include "tests/probe/probe_faults_x86.hpp"

namespace probe::processor {
namespace {

#define FAULT_HELPER __attribute__((noinline, no_sanitize("undefined")))

volatile int minus_one_divisor = -1;

// INT_MIN / -1 and 1 / 0 with the divisor in memory: through a base and an
// index register, and through a RIP-relative address.
FAULT_HELPER std::int64_t divide_through_registers(const volatile std::int64_t* divisors,
                                                   std::intptr_t index) {
  std::int64_t quotient;
  asm volatile(
      "cqto\n\t"
      "idivq (%1,%2,8)"
      : "=a"(quotient)
      : "r"(divisors), "r"(index), "a"(INT64_MIN)
      : "rdx", "cc", "memory");
  return quotient;
}

FAULT_HELPER int divide_rip_relative() {
  int quotient;
  asm volatile(
      "cltd\n\t"
      "idivl %1"
      : "=a"(quotient)
      : "m"(minus_one_divisor), "a"(INT32_MIN)
      : "rdx", "cc");
  return quotient;
}

// 1 / 0 with a RIP-relative divisor whose bytes before it are not zero: the
// handler must add the instruction's length to reach the divisor.
FAULT_HELPER int divide_by_zero_rip_relative() {
  alignas(8) static volatile std::int32_t words[4] = {-1, -1, 0, -1};
  int quotient;
  asm volatile(
      "cltd\n\t"
      "idivl %1"
      : "=a"(quotient)
      : "m"(words[2]), "a"(1)
      : "rdx", "cc");
  return quotient;
}

// 1 / 0 in 32 bits from ecx, with the upper half of rcx not zero.
FAULT_HELPER int divide_by_zero_upper_half() {
  int quotient;
  asm volatile(
      "cltd\n\t"
      "idivl %%ecx"
      : "=a"(quotient)
      : "c"(std::uint64_t{1} << 32), "a"(1)
      : "rdx", "cc");
  return quotient;
}

}  // namespace

void raise_processor_fault(std::string_view name) {
  using x86::result_sink;
  static volatile const std::int64_t divisors[2] = {0, -1};
  if (name == "divide-overflow-memory") {
    result_sink = static_cast<std::intptr_t>(divide_through_registers(divisors, 1));
  } else if (name == "divide-by-zero-memory") {
    result_sink = static_cast<std::intptr_t>(divide_through_registers(divisors, 0));
  } else if (name == "divide-overflow-rip-relative") {
    result_sink = divide_rip_relative();
  } else if (name == "divide-by-zero-rip-relative") {
    result_sink = divide_by_zero_rip_relative();
  } else if (name == "divide-by-zero-upper-half") {
    result_sink = divide_by_zero_upper_half();
  } else {
    x86::raise_x86_fault(name);
  }
}

}  // namespace probe::processor
