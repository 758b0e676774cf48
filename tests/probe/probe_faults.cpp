// Processor faults raised by instructions of the program, the same on every
// platform; the pages and the platform's own faults come from its file, the
// processor's own instructions from the processor's.
#include "tests/probe/probe_faults.hpp"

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
// Address 0, which the compiler cannot see is one.
volatile std::uintptr_t null_address = 0;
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

// A fault inside a call of the C library, called through a pointer so that
// its code runs: a compiler may put a string instruction of its own in place
// of strlen, which need not read through a null pointer.
std::size_t (*volatile library_strlen)(const char*) = std::strlen;

FAULT_HELPER std::size_t length_of_null() {
  const char* volatile text = nullptr;
  return library_strlen(text);
}

// A failure raised where no exception may leave: it ends the run there.
void raise_through_noexcept() noexcept {
  runtime::raise_failure(runtime::check_failure(runtime::failure_kind::constraint_error, "kept"));
}

}  // namespace

void processor::raise_instruction_fault(const instruction_faults& faults, std::string_view name) {
  using raiser = void (*)();
  struct named_fault {
    std::string_view name;
    raiser instruction_faults::*fault;
  };
  static constexpr named_fault names[] = {
      {"misaligned-read", &instruction_faults::misaligned_read},
      {"privileged-instruction", &instruction_faults::privileged_instruction},
      {"illegal-instruction", &instruction_faults::illegal_instruction},
      {"breakpoint", &instruction_faults::breakpoint},
  };
  for (const named_fault& fault : names) {
    if (fault.name == name && faults.*fault.fault != nullptr) (faults.*fault.fault)();
  }
}

const void* processor::misaligned_address() {
  alignas(8) static char bytes[16] = {};
  const char* volatile address = bytes + 1;
  return address;
}

void raise_fault(std::string_view name) {
  const std::uintptr_t page = platform::page_size();
  // The fault table's rule looks at the address 4096 bytes higher: a fault
  // 4096 bytes below the end of the first page has it at the start of the
  // second, whatever the page size (the first page's start, with 4 KiB
  // pages).
  const std::uintptr_t below_second = page - 4096;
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
  } else if (name == "null-write") {
    write_at(null_address);
  } else if (name == "read-only-write") {
    write_at(two_pages(page_access::read, page_access::none) + below_second);
  } else if (name == "read-only-write-below-readable") {
    write_at(two_pages(page_access::read, page_access::read) + below_second);
  } else if (name == "no-access-read-below-readable") {
    result_sink = read_at(two_pages(page_access::none, page_access::read) + below_second);
  } else if (name == "odd-no-access-read-below-readable") {
    result_sink = read_at(two_pages(page_access::none, page_access::read) + below_second + 1);
  } else if (name == "no-access-read-below-no-access") {
    result_sink = read_at(two_pages(page_access::none, page_access::none) + page - 4);
  } else if (name == "c-library-null-read") {
    result_sink = static_cast<std::intptr_t>(length_of_null());
  } else {
    processor::raise_processor_fault(name);
    platform::raise_platform_fault(name);
  }
  const std::string message = "no fault named " + std::string(name);
  runtime::raise_failure(runtime::check_failure(runtime::failure_kind::program_error, message));
}

}  // namespace probe
