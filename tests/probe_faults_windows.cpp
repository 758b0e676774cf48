// The probe's pages and its own faults on Windows.
#include <windows.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "runtime/check_failure.hpp"
#include "runtime/raise.hpp"
#include "runtime/termination.hpp"
#include "runtime/text_output.hpp"
#include "tests/probe_faults.hpp"

namespace probe::platform {
namespace {

[[noreturn]] void fail(std::string_view what) {
  runtime::raise_failure(runtime::check_failure(runtime::failure_kind::program_error, what));
}

DWORD protection(page_access access) {
  switch (access) {
    case page_access::none:
      return PAGE_NOACCESS;
    case page_access::read:
      return PAGE_READONLY;
    case page_access::read_write:
      break;
  }
  return PAGE_READWRITE;
}

// An access violation that a handler of a system library takes: the run
// goes on, and then ends as a complete one does (a return would make
// raise_fault report an unknown name).
[[noreturn]] void handled_access_violation() {
  const BOOL bad = IsBadReadPtr(reinterpret_cast<const void*>(16), 1);
  char line[40] = "IsBadReadPtr returned ";
  const std::size_t prefix = std::string_view(line).size();
  const auto end = std::to_chars(line + prefix, line + sizeof line, bad).ptr;
  runtime::put_line(std::string_view(line, static_cast<std::size_t>(end - line)));
  runtime::finalize_runtime();
  std::exit(runtime::complete_run_status);
}

// A read of a guard page: STATUS_GUARD_PAGE_VIOLATION, a code of warning
// severity that no handler takes.
void read_guard_page() {
  const auto page = static_cast<std::size_t>(page_size());
  void* bytes = VirtualAlloc(nullptr, page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (bytes == nullptr) fail("VirtualAlloc failed");
  DWORD old = 0;
  if (!VirtualProtect(bytes, page, PAGE_READWRITE | PAGE_GUARD, &old)) {
    fail("VirtualProtect failed");
  }
  static_cast<void>(*static_cast<volatile const char*>(bytes));
}

// Makes the C library's stderr fault on its next character: putc stores
// into the buffer while the count leaves room, whatever the flags say, and
// the buffer lies at address 16. _IOWRT without a buffer flag, so that the
// flush at exit leaves the buffer alone (putc has moved the position past
// the byte it could not store).
void break_standard_error() {
  FILE* const err = stderr;
  err->_base = reinterpret_cast<char*>(16);
  err->_ptr = err->_base;
  err->_cnt = 4096;
  err->_flag = _IOWRT;
}

volatile bool keep_recursing = true;

__attribute__((noinline)) int recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return keep_recursing ? recurse(depth + 1) + frame[0] : 0;
}

}  // namespace

std::uintptr_t page_size() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwPageSize;
}

std::uintptr_t two_pages(page_access first, page_access second) {
  const auto page = static_cast<std::size_t>(page_size());
  void* pages = VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (pages == nullptr) fail("VirtualAlloc failed");
  auto* bytes = static_cast<char*>(pages);
  DWORD old = 0;
  VirtualProtect(bytes, page, protection(first), &old);
  VirtualProtect(bytes + page, page, protection(second), &old);
  return reinterpret_cast<std::uintptr_t>(pages);
}

void raise_platform_fault(std::string_view name) {
  if (name == "raise-exception") {
    // An error code of the system's that the fault table has no row for.
    RaiseException(0xC0000420, 0, 0, nullptr);
  } else if (name == "noncontinuable") {
    RaiseException(EXCEPTION_NONCONTINUABLE_EXCEPTION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  } else if (name == "is-bad-read-ptr") {
    handled_access_violation();
  } else if (name == "guard-page") {
    read_guard_page();
  } else if (name == "fault-in-report") {
    break_standard_error();
    fail("reported by a fault");
  } else if (name == "fault-in-fault-report") {
    // The report of the fault is made on the reserved stack.
    break_standard_error();
    static_cast<void>(*static_cast<volatile const int*>(nullptr));
  } else if (name == "fault-in-overflow-report") {
    break_standard_error();
    static_cast<void>(recurse(0));
  }
}

// The probes that only POSIX systems have.
bool run_platform_probe(std::string_view /*what*/, std::string_view /*first*/,
                        std::string_view /*second*/, std::string_view /*third*/) {
  return false;
}

char** unending_environment() { return nullptr; }

}  // namespace probe::platform
