// A program on the run-time support that ends the way its first argument
// asks: a failed check in the report, a failure with a given message, a
// failed write, or a processor fault. It runs through the same program entry
// as the system, so its tests see what a user of the system would.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "driver/driver.hpp"
#include "runtime/check_failure.hpp"
#include "runtime/program.hpp"
#include "runtime/termination.hpp"
#include "runtime/text_output.hpp"
#include "support/letters.hpp"

namespace {

using runtime::check_failure;
using runtime::failure_kind;
using test_support::letters;

std::string_view argument(int index) {
  const runtime::command_line& line = runtime::program_command_line();
  return index < line.argument_count ? line.arguments[index] : "";
}

int number_argument(int index) { return std::atoi(std::string(argument(index)).c_str()); }

// The report of the five tests, with test `broken` (1 to 5) failing the
// index check or the sum check.
void report_with_broken_test(std::string_view check, int broken) {
  static constexpr std::array<std::int32_t, 1> t1{3};
  static constexpr std::array<std::int32_t, 2> t2a{4, 9};
  static constexpr std::array<std::int32_t, 2> t2b{99, 32};
  static constexpr std::array<std::int32_t, 10> t3{9, 5, 0, 2, 7, 3, 2, 1, 10, 6};
  std::array<std::int32_t, 100> t4;
  t4.fill(1000);
  std::array<driver::test_case, 5> tests{{
      {"Test T1", {1, 1, t1.data()}},
      {"Test T2a", {1, 2, t2a.data()}},
      {"Test T2b", {1, 2, t2b.data()}},
      {"Test T3", {1, 10, t3.data()}},
      {"Test T4", {1, 100, t4.data()}},
  }};
  static constexpr std::int32_t minus_one = -1;
  sm::vector& vector = tests.at(static_cast<std::size_t>(broken - 1)).vector;
  if (check == "index") {
    vector.first = 0;  // bounds 0 .. last
  } else {
    // One element more than the sum range allows, at the end of the vector.
    t4[99] = 1001;
    vector = broken == 5 ? sm::vector{1, 100, t4.data()} : sm::vector{1, 1, &minus_one};
  }
  driver::report(tests);
}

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

FAULT_HELPER int read_at(std::uintptr_t address) {
  return *reinterpret_cast<volatile const int*>(address);
}

FAULT_HELPER void write_at(std::uintptr_t address) {
  *reinterpret_cast<volatile int*>(address) = 1;
}

// Two pages: the first with `first`, the second with `second` protection.
std::uintptr_t two_pages(int first, int second) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::runtime_error("mmap failed");
  auto* bytes = static_cast<char*>(pages);
  mprotect(bytes, page, first);
  mprotect(bytes + page, page, second);
  return reinterpret_cast<std::uintptr_t>(pages);
}

// A fault inside a call of the C library.
FAULT_HELPER std::size_t length_of_null() {
  const char* volatile text = nullptr;
  return std::strlen(text);
}

#if defined(__x86_64__)
FAULT_HELPER int misaligned_read() {
  alignas(8) static char bytes[16] = {};
  const char* volatile address = bytes + 1;
  int value;
  asm volatile(
      "pushfq\n\t"
      "orq $0x40000, (%%rsp)\n\t"
      "popfq\n\t"
      "movl (%1), %0"
      : "=r"(value)
      : "r"(address)
      : "memory", "cc");
  return value;
}

FAULT_HELPER void single_step() {
  asm volatile(
      "pushfq\n\t"
      "orq $0x100, (%%rsp)\n\t"
      "popfq\n\t"
      "nop" ::: "memory", "cc");
}
#endif

void raise_fault(std::string_view name) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  if (name == "divide-by-zero") {
    result_sink = divide(1, zero);
  } else if (name == "divide-overflow") {
    result_sink = divide(INT32_MIN, minus_one_divisor);
  } else if (name == "stack-overflow") {
    result_sink = recurse(0);
  } else if (name == "null-read") {
    result_sink = read_at(0);
  } else if (name == "read-only-write") {
    write_at(two_pages(PROT_READ, PROT_NONE));
  } else if (name == "read-only-write-below-readable") {
    write_at(two_pages(PROT_READ, PROT_READ));
  } else if (name == "no-access-read-below-readable") {
    result_sink = read_at(two_pages(PROT_NONE, PROT_READ));
  } else if (name == "odd-no-access-read-below-readable") {
    result_sink = read_at(two_pages(PROT_NONE, PROT_READ) + 1);
  } else if (name == "no-access-read-below-no-access") {
    result_sink = read_at(two_pages(PROT_NONE, PROT_NONE) + page - 4);
  } else if (name == "c-library-null-read") {
    result_sink = static_cast<std::intptr_t>(length_of_null());
  } else if (name == "raise-segv") {
    std::raise(SIGSEGV);
#if defined(__x86_64__)
  } else if (name == "misaligned-read") {
    result_sink = misaligned_read();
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
#endif
  }
  throw std::runtime_error("no fault named " + std::string(name));
}

void probe_main() {
  const std::string_view what = argument(1);
  if (what == "report") {
    report_with_broken_test(argument(2), number_argument(3));
  } else if (what == "put-line") {
    runtime::put_line(letters(static_cast<std::size_t>(number_argument(2))));
  } else if (what == "new-line") {
    runtime::put_line("before");
    runtime::new_line(number_argument(2));
  } else if (what == "terminators") {
    runtime::new_line(number_argument(2));
  } else if (what == "located") {
    runtime::put_line("before");
    throw check_failure::located(failure_kind::constraint_error,
                                 std::string(static_cast<std::size_t>(number_argument(2)), 'u'),
                                 static_cast<unsigned>(number_argument(3)), argument(4));
  } else if (what == "message") {
    throw check_failure(failure_kind::program_error, letters(static_cast<std::size_t>(number_argument(2))));
  } else if (what == "message-text") {
    throw check_failure(failure_kind::program_error, argument(2));
  } else if (what == "std-exception") {
    throw std::runtime_error("not a check failure");
  } else if (what == "other-exception") {
    throw 42;
  } else if (what == "finalize-twice") {
    runtime::put_line("before");
    runtime::finalize_runtime();
    runtime::finalize_runtime();
  } else if (what == "finalize-then-fail") {
    runtime::put_line("before");
    runtime::finalize_runtime();
    throw check_failure(failure_kind::constraint_error, "after finalisation");
  } else if (what == "fault") {
    runtime::put_line("before the fault");
    raise_fault(argument(2));
  } else {
    throw std::runtime_error("unknown probe");
  }
}

}  // namespace

int main(int argc, char** argv, char** envp) {
  return runtime::run_program(argc, argv, envp, probe_main);
}
