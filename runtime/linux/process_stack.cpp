/*
 * Reads the aux vector's values, two of which, the executable's name and the page size, give
 * stack_top its answer.
 */
#include "runtime/linux/process_stack.hpp"

#include <elf.h>
#include <sys/auxv.h>

namespace runtime::linux_fault::process_stack {

aux_values read_aux_values() noexcept {
  aux_values values;
  // getauxval gives 0 for a missing entry, and with a page size of 0 stack_top's mask would yield
  // 0.
  if (const unsigned long page_size = getauxval(AT_PAGESZ); page_size != 0) {
    values.page_size = page_size;
  }
#ifdef AT_MINSIGSTKSZ
  values.signal_frame_size = getauxval(AT_MINSIGSTKSZ);
#endif
  values.executable_name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  return values;
}

std::uintptr_t stack_top(const char* executable_name, std::uintptr_t page_size,
                         std::uintptr_t frame) noexcept {
  if (executable_name == nullptr) {
    return frame;
  }
  const char* name_end = executable_name;
  while (*name_end != '\0') {
    ++name_end;
  }
  const auto end = reinterpret_cast<std::uintptr_t>(name_end) + 1 + sizeof(void*);
  // Rounds up by mask, so page_size must be a power of two: with 4096, an end of 0x7ffe gives
  // 0x8000, and 0x8000 stays.
  return (end + page_size - 1) & ~(page_size - 1);
}

}  // namespace runtime::linux_fault::process_stack
