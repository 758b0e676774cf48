// The probe's pages and its own faults on Linux.
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

#include "probe_faults.hpp"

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
  if (name == "raise-segv") {
    std::raise(SIGSEGV);
  }
}

}  // namespace probe::platform
