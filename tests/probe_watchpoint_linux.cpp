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
#include "tests/probe_watchpoint.hpp"

namespace probe::platform {
namespace {

constexpr int not_available_status = 77;

// The gate's stage, and a function of the run-time whose address the
// program can take, as the symbol table names them. Link-time optimisation
// may add a suffix after a dot.
constexpr std::string_view stage_symbol = "_ZN7runtime12_GLOBAL__N_15stageE";
constexpr std::string_view anchor_symbol = "_ZN7runtime16finalize_runtimeEv";

bool names(const char* name, std::string_view symbol) {
  return std::strncmp(name, symbol.data(), symbol.size()) == 0 &&
         (name[symbol.size()] == '\0' || name[symbol.size()] == '.');
}

// The values of the two symbols in the program's own symbol table; false
// when it has none of them.
bool symbol_values(ElfW(Addr) & stage, ElfW(Addr) & anchor) {
  const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) return false;
  const auto size = static_cast<std::size_t>(status.st_size);
  void* const mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) return false;
  const auto* const file = static_cast<const unsigned char*>(mapped);
  const auto& header = *reinterpret_cast<const ElfW(Ehdr)*>(file);
  const auto* const sections = reinterpret_cast<const ElfW(Shdr)*>(file + header.e_shoff);
  stage = 0;
  anchor = 0;
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    if (sections[i].sh_type != SHT_SYMTAB) continue;
    const auto* const symbols = reinterpret_cast<const ElfW(Sym)*>(file + sections[i].sh_offset);
    const auto* const strings =
        reinterpret_cast<const char*>(file + sections[sections[i].sh_link].sh_offset);
    for (std::size_t j = 0; j < sections[i].sh_size / sizeof(ElfW(Sym)); ++j) {
      const char* const name = strings + symbols[j].st_name;
      if (names(name, stage_symbol)) stage = symbols[j].st_value;
      if (names(name, anchor_symbol)) anchor = symbols[j].st_value;
    }
  }
  return stage != 0 && anchor != 0;
}

}  // namespace

void watch_report_claim() {
#if !defined(__x86_64__) && !defined(__i386__)
  // An x86 data breakpoint traps once its write is done, so the trap comes
  // right after the claim. Other processors' watchpoints stop the access
  // before it is made, and the trap would find no claim to race with.
  std::_Exit(not_available_status);
#endif
  ElfW(Addr) stage = 0;
  ElfW(Addr) anchor = 0;
  if (!symbol_values(stage, anchor)) std::_Exit(not_available_status);
  const std::uintptr_t load_bias =
      reinterpret_cast<std::uintptr_t>(&runtime::finalize_runtime) - anchor;
  perf_event_attr watch{};
  watch.type = PERF_TYPE_BREAKPOINT;
  watch.size = sizeof watch;
  watch.bp_type = HW_BREAKPOINT_W;
  watch.bp_addr = load_bias + stage;
  watch.bp_len = HW_BREAKPOINT_LEN_4;
  watch.sample_period = 1;
  watch.disabled = 1;
  watch.exclude_kernel = 1;
  watch.exclude_hv = 1;
  watch.sigtrap = 1;
  watch.remove_on_exec = 1;
  const long fd = syscall(SYS_perf_event_open, &watch, 0, -1, -1, PERF_FLAG_FD_CLOEXEC);
  // Armed for one trap: the report's later stages go unwatched.
  if (fd < 0 || ioctl(static_cast<int>(fd), PERF_EVENT_IOC_REFRESH, 1) != 0) {
    std::_Exit(not_available_status);
  }
  runtime::raise_failure(
      runtime::check_failure(runtime::failure_kind::program_error, "watched claim"));
}

}  // namespace probe::platform
