#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <linux/hw_breakpoint.h>
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "runtime/check_failure.hpp"
#include "runtime/raise.hpp"
#include "runtime/termination.hpp"
#include "tests/probe/probe_watchpoint.hpp"

namespace probe::platform {
namespace {

constexpr int not_available_status = 77;

// The gate's stage, the report's text and a function of the run-time
// whose address the program can take, as the symbol table names them.
// Link-time optimisation may add a suffix after a dot.
constexpr std::string_view stage_symbol = "_ZN7runtime12_GLOBAL__N_15stageE";
constexpr std::string_view text_symbol = "_ZN7runtime12_GLOBAL__N_111report_textE";
constexpr std::string_view anchor_symbol = "_ZN7runtime16finalize_runtimeEv";

bool names(const char* name, std::string_view symbol) {
  return std::strncmp(name, symbol.data(), symbol.size()) == 0 &&
         (name[symbol.size()] == '\0' || name[symbol.size()] == '.');
}

// The value of `symbol` in the program's own symbol table; 0 when it has
// none.
ElfW(Addr) symbol_value(std::string_view symbol) {
  const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) return 0;
  const auto size = static_cast<std::size_t>(status.st_size);
  void* const mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) return 0;
  const auto* const file = static_cast<const unsigned char*>(mapped);
  const auto& header = *reinterpret_cast<const ElfW(Ehdr)*>(file);
  const auto* const sections = reinterpret_cast<const ElfW(Shdr)*>(file + header.e_shoff);
  ElfW(Addr) value = 0;
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    if (sections[i].sh_type != SHT_SYMTAB) continue;
    const auto* const symbols = reinterpret_cast<const ElfW(Sym)*>(file + sections[i].sh_offset);
    const auto* const strings =
        reinterpret_cast<const char*>(file + sections[sections[i].sh_link].sh_offset);
    for (std::size_t j = 0; j < sections[i].sh_size / sizeof(ElfW(Sym)); ++j) {
      if (names(strings + symbols[j].st_name, symbol)) value = symbols[j].st_value;
    }
  }
  munmap(mapped, size);
  return value;
}

// Arms a one-shot watchpoint on the first write of `length` bytes at
// `offset` into `symbol`, which sends the process SIGTRAP. Ends the probe
// with status 77 where it cannot be had.
void watch_first_write(std::string_view symbol, std::size_t offset, std::uint64_t length) {
#if !defined(__x86_64__) && !defined(__i386__)
  // An x86 data breakpoint traps once its write is done. Other processors'
  // watchpoints stop the access before it is made, and the trap would find
  // nothing written to race with.
  std::_Exit(not_available_status);
#endif
  const ElfW(Addr) watched = symbol_value(symbol);
  const ElfW(Addr) anchor = symbol_value(anchor_symbol);
  if (watched == 0 || anchor == 0) std::_Exit(not_available_status);
  const std::uintptr_t load_bias =
      reinterpret_cast<std::uintptr_t>(&runtime::finalize_runtime) - anchor;
  perf_event_attr watch{};
  watch.type = PERF_TYPE_BREAKPOINT;
  watch.size = sizeof watch;
  watch.bp_type = HW_BREAKPOINT_W;
  watch.bp_addr = load_bias + watched + offset;
  watch.bp_len = length;
  watch.sample_period = 1;
  watch.disabled = 1;
  watch.exclude_kernel = 1;
  watch.exclude_hv = 1;
  watch.sigtrap = 1;
  watch.remove_on_exec = 1;
  const long fd = syscall(SYS_perf_event_open, &watch, 0, -1, -1, PERF_FLAG_FD_CLOEXEC);
  // Armed for one trap: later writes go unwatched.
  if (fd < 0 || ioctl(static_cast<int>(fd), PERF_EVENT_IOC_REFRESH, 1) != 0) {
    std::_Exit(not_available_status);
  }
}

volatile std::uintptr_t null_address = 0;

// A read through address 0, which the compiler cannot see is one.
__attribute__((noinline, no_sanitize("undefined"))) int read_null() {
  return *reinterpret_cast<volatile const int*>(null_address);
}

}  // namespace

void watch_report_claim() {
  watch_first_write(stage_symbol, 0, HW_BREAKPOINT_LEN_4);
  runtime::raise_failure(
      runtime::check_failure(runtime::failure_kind::program_error, "watched claim"));
}

void watch_fault_report_text() {
  watch_first_write(text_symbol, 12, HW_BREAKPOINT_LEN_1);
  static_cast<void>(read_null());
  runtime::raise_failure(runtime::check_failure(runtime::failure_kind::program_error, "no fault"));
}

}  // namespace probe::platform
