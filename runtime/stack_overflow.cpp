#include "runtime/stack_overflow.hpp"

namespace runtime {

stack_extent stack_extent_below(std::uintptr_t top, std::uintmax_t limit) noexcept {
  if (top == 0) {
    return {};
  }
  return {top, limit < top ? top - static_cast<std::uintptr_t>(limit) : 0};
}

// Each distance is taken only in the direction it cannot wrap, so a stack
// at either end of the address space is told alike.
bool is_stack_overflow(std::uintptr_t address, std::uintptr_t stack_pointer,
                       const stack_extent& extent) noexcept {
  if (extent.top == 0 || stack_pointer > extent.top || address > extent.top) {
    return false;
  }
  if (stack_pointer == unknown_stack_pointer) {
    return address >= extent.lowest || extent.lowest - address <= stack_fault_reach;
  }
  const bool near_stack_pointer =
      address >= stack_pointer || stack_pointer - address <= stack_fault_reach;
  if (address >= extent.lowest || stack_pointer <= extent.lowest) {
    return near_stack_pointer;
  }
  return extent.lowest - address <= stack_fault_reach;
}

}  // namespace runtime
