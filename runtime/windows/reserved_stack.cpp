// The reserved stack that the report is made on, with its guard page, and
// the thread's set-up that the handlers rely on.
#include <cstddef>
#include <cstdint>

#include "runtime/windows/processor_part.hpp"

namespace runtime::windows_fault {
namespace {

// A page of x86 and x86-64 Windows.
constexpr std::size_t page_size = 4096;

// The reserved stack, with a page below it that prepare_thread makes
// inaccessible: a report that overruns the stack faults there instead of
// overwriting what lies below.
alignas(page_size) unsigned char reserved_area[page_size + 64 * 1024];
unsigned char* const reserved_stack = reserved_area + page_size;

}  // namespace

bool prepare_thread() noexcept {
  if (error_mode_initializer == nullptr) {
    return false;
  }
  DWORD previous = 0;
  if (VirtualProtect(reserved_area, page_size, PAGE_NOACCESS, &previous) == 0) {
    return false;
  }
  ULONG size = guaranteed_stack;
  return SetThreadStackGuarantee(&size) != 0;
}

unsigned char* enter_reserved_stack(NT_TIB& thread_block) noexcept {
  unsigned char* const top = reserved_area + sizeof reserved_area;
  // Compared as addresses, which the two separate objects' pointers are not.
  const auto address = [](void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); };
  if (address(thread_block.StackBase) < address(top)) {
    thread_block.StackBase = top;
  }
  if (address(thread_block.StackLimit) > address(reserved_stack)) {
    thread_block.StackLimit = reserved_stack;
  }
  return top;
}

}  // namespace runtime::windows_fault
