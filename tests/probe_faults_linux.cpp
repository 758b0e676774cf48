// The probe's pages and its own faults on Linux.
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "runtime/check_failure.hpp"
#include "tests/probe_faults.hpp"

namespace probe::platform {
namespace {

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
[[noreturn]] void fault_in_report() {
  stderr->_IO_write_base = reinterpret_cast<char*>(16);
  stderr->_IO_write_ptr = reinterpret_cast<char*>(16);
  stderr->_IO_write_end = reinterpret_cast<char*>(4096);
  throw runtime::check_failure(runtime::failure_kind::program_error, "reported by a fault");
}

#if defined(__x86_64__)
// Exit status of a probe that cannot raise its fault on this machine.
constexpr int not_available_status = 77;

// hlt on a page that can be executed but not read (a protection key denies
// data access): the handler cannot read the instruction it must decode.
void halt_on_execute_only_page() {
  const auto page = static_cast<std::size_t>(page_size());
  void* mapped = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::runtime_error("mmap failed");
  auto* code = static_cast<unsigned char*>(mapped);
  code[0] = 0xf4;  // hlt
  code[1] = 0xc3;  // ret
  const int key = pkey_alloc(0, PKEY_DISABLE_ACCESS);
  if (key < 0 || pkey_mprotect(mapped, page, PROT_READ | PROT_EXEC, key) != 0) {
    std::_Exit(not_available_status);
  }
  reinterpret_cast<void (*)()>(mapped)();
}
#endif

}  // namespace

std::uintptr_t page_size() { return static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)); }

std::uintptr_t two_pages(page_access first, page_access second) {
  const auto page = static_cast<std::size_t>(page_size());
  void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::runtime_error("mmap failed");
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
    fault_in_report();
#if defined(__x86_64__)
  } else if (name == "execute-only-privileged-instruction") {
    halt_on_execute_only_page();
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

}  // namespace probe::platform
