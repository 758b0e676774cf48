// The probe's pages and its own faults on Windows.
#include <windows.h>

#include <stdexcept>

#include "probe_faults.hpp"

namespace probe::platform {
namespace {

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

}  // namespace

std::uintptr_t page_size() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwPageSize;
}

std::uintptr_t two_pages(page_access first, page_access second) {
  const auto page = static_cast<std::size_t>(page_size());
  void* pages = VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (pages == nullptr) throw std::runtime_error("VirtualAlloc failed");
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
  }
}

}  // namespace probe::platform
