// Processor faults raised by instructions of the program, the same on every
// platform; the pages and the platform's own faults come from its file.
#include "tests/probe_faults.hpp"

#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/check_failure.hpp"
#include "runtime/raise.hpp"

namespace probe {
namespace {

using platform::page_access;
using platform::two_pages;

// Faults, each raised by an instruction of the program. The helpers stay
// out of line and unchecked by the undefined-behaviour sanitizer, which
// would otherwise report the fault itself.
#define FAULT_HELPER __attribute__((noinline, no_sanitize("undefined")))

volatile int zero = 0;
volatile int minus_one_divisor = -1;
volatile bool keep_recursing = true;
// Results of the helpers go here, so that no call of theirs is left out.
volatile std::intptr_t result_sink;

FAULT_HELPER int divide(int dividend, int divisor) { return dividend / divisor; }

FAULT_HELPER int recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return keep_recursing ? recurse(depth + 1) + frame[0] : 0;
}

// Frames of a few MiB: each probes its pages on the way down, so the
// overflow faults in the guard gap, far below where the previous frame ended.
FAULT_HELPER int recurse_in_large_frames(int depth) {
  volatile char frame[3 << 20];
  frame[0] = static_cast<char>(depth);
  frame[sizeof frame - 1] = static_cast<char>(depth);
  return keep_recursing ? recurse_in_large_frames(depth + 1) + frame[0] : 0;
}

FAULT_HELPER int read_at(std::uintptr_t address) {
  return *reinterpret_cast<volatile const int*>(address);
}

FAULT_HELPER void write_at(std::uintptr_t address) {
  *reinterpret_cast<volatile int*>(address) = 1;
}

// A fault inside a call of the C library.
FAULT_HELPER std::size_t length_of_null() {
  const char* volatile text = nullptr;
  return std::strlen(text);
}

#if defined(__x86_64__) || defined(__i386__)
// pushf and popf take the flags at the mode's width; the flags that the
// helpers set are in the low 32 bits.
#if defined(__x86_64__)
#define STACK_POINTER "%%rsp"
#else
#define STACK_POINTER "%%esp"
#endif

FAULT_HELPER int misaligned_read() {
  alignas(8) static char bytes[16] = {};
  const char* volatile address = bytes + 1;
  int value;
  asm volatile(
      "pushf\n\t"
      "orl $0x40000, (" STACK_POINTER
      ")\n\t"
      "popf\n\t"
      "movl (%1), %0"
      : "=r"(value)
      : "r"(address)
      : "memory", "cc");
  return value;
}

#if defined(__x86_64__)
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
#endif

FAULT_HELPER void single_step() {
  asm volatile(
      "pushf\n\t"
      "orl $0x100, (" STACK_POINTER
      ")\n\t"
      "popf\n\t"
      "nop" ::
          : "memory", "cc");
}
#elif defined(__aarch64__)
// An exclusive load checks the alignment of its address whatever the
// kernel's setting; a plain load from an odd address just works.
FAULT_HELPER long misaligned_read() {
  alignas(8) static char bytes[16] = {};
  const char* volatile address = bytes + 1;
  long value;
  asm volatile("ldxr %0, [%1]" : "=r"(value) : "r"(address) : "memory");
  return value;
}

// A register that only the kernel may read.
FAULT_HELPER long read_kernel_register() {
  long value;
  asm volatile("mrs %0, sctlr_el1" : "=r"(value));
  return value;
}
#endif

// A failure raised where no exception may leave: it ends the run there.
void raise_through_noexcept() noexcept {
  runtime::raise_failure(runtime::check_failure(runtime::failure_kind::constraint_error, "kept"));
}

}  // namespace

void raise_fault(std::string_view name) {
  const std::uintptr_t page = platform::page_size();
  if (name == "divide-by-zero") {
    result_sink = divide(1, zero);
  } else if (name == "divide-overflow") {
    result_sink = divide(INT32_MIN, minus_one_divisor);
  } else if (name == "stack-overflow") {
    result_sink = recurse(0);
  } else if (name == "large-frame-overflow") {
    result_sink = recurse_in_large_frames(0);
  } else if (name == "failure-through-noexcept") {
    raise_through_noexcept();
  } else if (name == "null-read") {
    result_sink = read_at(0);
  } else if (name == "read-only-write") {
    write_at(two_pages(page_access::read, page_access::none));
  } else if (name == "read-only-write-below-readable") {
    write_at(two_pages(page_access::read, page_access::read));
  } else if (name == "no-access-read-below-readable") {
    result_sink = read_at(two_pages(page_access::none, page_access::read));
  } else if (name == "odd-no-access-read-below-readable") {
    result_sink = read_at(two_pages(page_access::none, page_access::read) + 1);
  } else if (name == "no-access-read-below-no-access") {
    result_sink = read_at(two_pages(page_access::none, page_access::none) + page - 4);
  } else if (name == "c-library-null-read") {
    result_sink = static_cast<std::intptr_t>(length_of_null());
#if defined(__x86_64__) || defined(__i386__)
  } else if (name == "misaligned-read") {
    result_sink = misaligned_read();
#if defined(__x86_64__)
  } else if (name == "divide-overflow-memory") {
    static volatile const std::int64_t divisors[2] = {0, -1};
    result_sink = static_cast<std::intptr_t>(divide_through_registers(divisors, 1));
  } else if (name == "divide-by-zero-memory") {
    static volatile const std::int64_t divisors[2] = {0, -1};
    result_sink = static_cast<std::intptr_t>(divide_through_registers(divisors, 0));
  } else if (name == "divide-overflow-rip-relative") {
    result_sink = divide_rip_relative();
  } else if (name == "divide-by-zero-rip-relative") {
    result_sink = divide_by_zero_rip_relative();
  } else if (name == "divide-by-zero-upper-half") {
    result_sink = divide_by_zero_upper_half();
#endif
  } else if (name == "privileged-instruction") {
    asm volatile("hlt");
  } else if (name == "overflow-trap") {
    asm volatile("int $4");
  } else if (name == "single-step") {
    single_step();
  } else if (name == "illegal-instruction") {
    asm volatile("ud2");
  } else if (name == "breakpoint") {
    asm volatile("int3");
#elif defined(__aarch64__)
  } else if (name == "misaligned-read") {
    result_sink = misaligned_read();
  } else if (name == "privileged-instruction") {
    result_sink = read_kernel_register();
  } else if (name == "illegal-instruction") {
    asm volatile("udf #0");
  } else if (name == "breakpoint") {
    asm volatile("brk #0");
#endif
  } else {
    platform::raise_platform_fault(name);
  }
  const std::string message = "no fault named " + std::string(name);
  runtime::raise_failure(runtime::check_failure(runtime::failure_kind::program_error, message));
}

}  // namespace probe
