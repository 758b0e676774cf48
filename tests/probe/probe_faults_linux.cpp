// The probe's pages, its own faults and its own probes on Linux.
#include <elf.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runtime/check_failure.hpp"
#include "runtime/program.hpp"
#include "runtime/raise.hpp"
#include "runtime/standard_files.hpp"
#include "runtime/text_output.hpp"
#include "tests/probe/probe_faults.hpp"
#include "tests/probe/probe_watchpoint.hpp"

namespace probe::platform {
namespace {

[[noreturn]] void fail(std::string_view what) {
  runtime::raise_failure(runtime::check_failure(runtime::failure_kind::program_error, what));
}

int protection(page_access access) {
  switch (access) {
    case page_access::none:
      return PROT_NONE;
    case page_access::read:
      return PROT_READ;
    case page_access::read_write:
      break;
  }
  return PROT_READ | PROT_WRITE;
}

// Signals that the probe sends itself: none is a fault of an instruction.
struct sent_signal {
  std::string_view name;
  int signal;
};

constexpr sent_signal sent_signals[] = {
    {"raise-segv", SIGSEGV}, {"raise-term", SIGTERM}, {"raise-int", SIGINT},
    {"raise-hup", SIGHUP},   {"raise-usr1", SIGUSR1}, {"raise-xcpu", SIGXCPU},
};

// The next character written to stderr goes into a buffer at address 16,
// so the failure report's own first write faults.
void break_standard_error() {
  stderr->_IO_write_base = reinterpret_cast<char*>(16);
  stderr->_IO_write_ptr = reinterpret_cast<char*>(16);
  stderr->_IO_write_end = reinterpret_cast<char*>(4096);
}

// A read of address 0, which the compiler cannot see is one.
volatile std::uintptr_t null_address = 0;

__attribute__((noinline, no_sanitize("undefined"))) int read_null() {
  return *reinterpret_cast<volatile const int*>(null_address);
}

// The kernel's aux vector, which follows the environment that the kernel
// put on the stack after the arguments; its AT_EXECFN entry, which the C
// library reads from there too, is made to point into an unreadable page.
void name_unreadable_executable() {
  const runtime::command_line& line = runtime::program_command_line();
  char** entry = line.arguments + line.argument_count + 1;
  while (*entry != nullptr) ++entry;
  for (auto* aux = reinterpret_cast<std::uintptr_t*>(entry + 1); aux[0] != AT_NULL; aux += 2) {
    if (aux[0] == AT_EXECFN) aux[1] = two_pages(page_access::none, page_access::none);
  }
}

// What a busy loop counts, so that it is not left out.
volatile unsigned long spin_count = 0;

// Exit status of a probe that cannot raise its fault on this machine.
constexpr int not_available_status = 77;

#if defined(__x86_64__)
// hlt on a page that can be executed but not read (a protection key denies
// data access): the handler cannot read the instruction it must decode.
void halt_on_execute_only_page() {
  const auto page = static_cast<std::size_t>(page_size());
  void* mapped = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) fail("mmap failed");
  auto* code = static_cast<unsigned char*>(mapped);
  code[0] = 0xf4;  // hlt
  code[1] = 0xc3;  // ret
  const int key = pkey_alloc(0, PKEY_DISABLE_ACCESS);
  if (key < 0 || pkey_mprotect(mapped, page, PROT_READ | PROT_EXEC, key) != 0) {
    std::_Exit(not_available_status);
  }
  reinterpret_cast<void (*)()>(mapped)();
}

// Runs `code`, placed so that its last byte is the last of a page whose
// next page cannot be read, with eax, ecx and edx as given: the handler can
// read the instruction only up to the page's end.
void run_at_page_end(std::string_view code, std::uint32_t eax, std::uint32_t ecx,
                     std::uint32_t edx) {
  const std::uintptr_t pages = two_pages(page_access::read_write, page_access::none);
  const std::uintptr_t page = page_size();
  const std::uintptr_t entry = pages + page - code.size();
  std::memcpy(reinterpret_cast<void*>(entry), code.data(), code.size());
  if (mprotect(reinterpret_cast<void*>(pages), page, PROT_READ | PROT_EXEC) != 0) {
    fail("mprotect failed");
  }
  asm volatile("call *%0" : : "r"(entry), "a"(eax), "c"(ecx), "d"(edx) : "memory", "cc");
}
#endif

// A stream in place of stderr, or of standard output's record, whose
// writes fail as the probe's arguments ask: from the `first_failing`-th
// write on, `failing_count` of them fail with `error`; the others go to the
// stream's descriptor. An error that names an action makes the first
// failing write do it instead: abort, raise SIGABRT, send the process
// SIGSEGV with kill, write through a null pointer, or close the descriptor
// and abort. With `log_attempts` each write is passed on to the descriptor
// as it is, and descriptor 1 gets '+' for one that went out, '-' for one
// that failed.
enum class write_action { fail, abort, raise_abort, kill_segv, null_write, close_and_abort };

struct failing_writes {
  int descriptor = 2;
  write_action action = write_action::fail;
  int error = 0;
  long first_failing = 0;
  long failing_count = 0;
  long written = 0;
  bool log_attempts = false;
} writes;

// A write through address 0, which the compiler cannot see is one.
__attribute__((noinline, no_sanitize("undefined"))) void write_null() {
  *reinterpret_cast<volatile int*>(null_address) = 1;
}

void act(write_action action) {
  switch (action) {
    case write_action::fail:
      return;
    case write_action::abort:
      std::abort();
    case write_action::raise_abort:
      std::raise(SIGABRT);
      return;
    case write_action::kill_segv:
      kill(getpid(), SIGSEGV);
      return;
    case write_action::null_write:
      write_null();
      return;
    case write_action::close_and_abort:
      close(writes.descriptor);
      std::abort();
  }
}

ssize_t write_or_fail(void* /*cookie*/, const char* data, std::size_t size) {
  ++writes.written;
  if (writes.log_attempts) {
    const ssize_t result = write(writes.descriptor, data, size);
    const int error = errno;
    if (write(1, result > 0 ? "+" : "-", 1) != 1) std::_Exit(2);
    errno = error;
    return result;
  }
  if (writes.written >= writes.first_failing &&
      writes.written < writes.first_failing + writes.failing_count) {
    act(writes.action);
    errno = writes.error;
    return -1;
  }
  return write(writes.descriptor, data, size);
}

long number(std::string_view text) {
  long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

int error_named(std::string_view name) {
  if (name == "EAGAIN") return EAGAIN;
  if (name == "EINTR") return EINTR;
  return EIO;
}

write_action action_named(std::string_view name) {
  if (name == "abort") return write_action::abort;
  if (name == "raise-abort") return write_action::raise_abort;
  if (name == "kill-segv") return write_action::kill_segv;
  if (name == "null-write") return write_action::null_write;
  if (name == "close-and-abort") return write_action::close_and_abort;
  return write_action::fail;
}

FILE* failing_stream(int descriptor, std::string_view error, std::string_view first,
                     std::string_view count) {
  writes = {.descriptor = descriptor,
            .action = action_named(error),
            .error = error_named(error),
            .first_failing = number(first),
            .failing_count = number(count)};
  FILE* const stream = fopencookie(nullptr, "w", {.write = write_or_fail});
  if (stream == nullptr || std::setvbuf(stream, nullptr, _IONBF, 0) != 0) fail("fopencookie");
  return stream;
}

// Writes of the report that fail: the probe then raises a failure.
[[noreturn]] void fail_report_writes(std::string_view error, std::string_view first,
                                     std::string_view count) {
  stderr = failing_stream(2, error, first, count);
  fail("reported");
}

// Each write of the report logged: the probe then raises a failure.
[[noreturn]] void log_report_writes() {
  stderr = failing_stream(2, "", "0", "0");
  writes.log_attempts = true;
  fail("reported");
}

// Writes of the finalisation that fail: standard output's record is left in
// the middle of a line, on a stream whose writes fail as asked, and the
// probe raises a failure, whose finalisation then ends that line.
[[noreturn]] void fail_finalisation_writes(std::string_view error, std::string_view first,
                                           std::string_view count) {
  runtime::file_record& output = runtime::standard_output();
  output.stream = failing_stream(1, error, first, count);
  output.column = 2;
  fail("first failure");
}

// Standard output's record left in the middle of a line on a stream whose
// writes fail as asked, then a fault: the finalisation of the fault's
// report meets the failing write. The C library's exit processing, which
// is not safe in the fault's handler, would write a line of its own.
[[noreturn]] void fault_then_fail_finalisation_writes(std::string_view error,
                                                      std::string_view first,
                                                      std::string_view count) {
  std::atexit([] {
    constexpr std::string_view line = "exit processing\n";
    if (write(1, line.data(), line.size()) < 0) std::_Exit(2);
  });
  runtime::file_record& output = runtime::standard_output();
  output.stream = failing_stream(1, error, first, count);
  output.column = 2;
  static_cast<void>(read_null());
  fail("no fault");
}

// Writes a line once the run is under way, then waits `milliseconds`, or
// for ever without them, and ends as a complete run.
void wait(std::string_view milliseconds) {
  runtime::put_line("waiting");
  timespec left{};
  const long total = milliseconds.empty() ? -1 : number(milliseconds);
  left.tv_sec = total / 1000;
  left.tv_nsec = (total % 1000) * 1000000;
  for (;;) {
    if (total < 0) {
      pause();
    } else if (nanosleep(&left, &left) == 0) {
      return;
    }
  }
}

// The stack's soft limit, as the run left it.
void put_stack_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0) fail("getrlimit");
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, limit.rlim_cur).ptr;
  runtime::put_line(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

}  // namespace

std::uintptr_t page_size() { return static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)); }

std::uintptr_t two_pages(page_access first, page_access second) {
  const auto page = static_cast<std::size_t>(page_size());
  void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) fail("mmap failed");
  auto* bytes = static_cast<char*>(pages);
  mprotect(bytes, page, protection(first));
  mprotect(bytes + page, page, protection(second));
  return reinterpret_cast<std::uintptr_t>(pages);
}

void raise_platform_fault(std::string_view name) {
  for (const sent_signal& sent : sent_signals) {
    if (name == sent.name) {
      std::raise(sent.signal);
    }
  }
  if (name == "abort") {
    std::abort();
  } else if (name == "fault-in-report") {
    break_standard_error();
    fail("reported by a fault");
  } else if (name == "fault-in-fault-report") {
    // The report of the fault is the one whose writing faults.
    break_standard_error();
    static_cast<void>(read_null());
  } else if (name == "fault-in-classification") {
    // The handler reads the executable's name when it looks for the stack's
    // top: it lies in an unreadable page now.
    name_unreadable_executable();
    static_cast<void>(read_null());
  } else if (name == "null-write-in-stream-write") {
    // The stream's own write function, which fwrite calls, writes through
    // a null pointer.
    std::fwrite("x", 1, 1, failing_stream(1, "null-write", "1", "1"));
  } else if (name == "null-write-in-fwrite") {
    // fwrite itself copies into a buffer at address 0.
    FILE* const stream = failing_stream(1, "", "0", "0");
    stream->_IO_write_base = nullptr;
    stream->_IO_write_ptr = nullptr;
    stream->_IO_write_end = reinterpret_cast<char*>(4096);
    std::fwrite("x", 1, 1, stream);
  } else if (name == "kill-segv") {
    kill(getpid(), SIGSEGV);
  } else if (name == "spin") {
    for (;;) spin_count = spin_count + 1;
#if defined(__x86_64__)
  } else if (name == "execute-only-privileged-instruction") {
    halt_on_execute_only_page();
  } else if (name == "privileged-instruction-at-page-end") {
    run_at_page_end("\xf4", 0, 0, 0);  // hlt
  } else if (name == "divide-overflow-at-page-end") {
    run_at_page_end("\xf7\xf9", 0x80000000u, 0xffffffffu, 0xffffffffu);  // idiv %ecx
  } else if (name == "unprobed-frames") {
    // Frames of 3 MiB taken in one step each, their first store at the top,
    // as code built without stack probes does.
    asm volatile(
        "1:\n\t"
        "sub $0x300000, %%rsp\n\t"
        "movq $0, 0x2ffff8(%%rsp)\n\t"
        "jmp 1b" ::
            : "memory");
#endif
  }
}

bool run_platform_probe(std::string_view what, std::string_view first, std::string_view second,
                        std::string_view third) {
  if (what == "wait") {
    wait(first);
  } else if (what == "stack-limit") {
    put_stack_limit();
  } else if (what == "report-write-errors") {
    fail_report_writes(first, second, third);
  } else if (what == "line-then-report-write-errors") {
    // Standard output has a line before the report begins.
    runtime::put_line("before the report");
    fail_report_writes(first, second, third);
  } else if (what == "report-write-attempts") {
    log_report_writes();
  } else if (what == "finalisation-write-errors") {
    fail_finalisation_writes(first, second, third);
  } else if (what == "fault-then-finalisation-write-errors") {
    fault_then_fail_finalisation_writes(first, second, third);
  } else if (what == "watched-report-claim") {
    watch_report_claim();
  } else if (what == "watched-fault-report-text") {
    watch_fault_report_text();
  } else {
    return false;
  }
  return true;
}

}  // namespace probe::platform
