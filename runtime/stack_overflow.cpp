#include "runtime/stack_overflow.hpp"

namespace runtime {

stack_extent stack_extent_below(std::uintptr_t top, std::uintmax_t limit) noexcept {
  if (top == 0) {
    return {};
  }
  return {top, limit < top ? top - static_cast<std::uintptr_t>(limit) : 0};
}

bool limit_bounds_stack(std::uintptr_t top, std::uintmax_t limit) noexcept { return limit < top; }

bool is_stack_overflow(std::uintptr_t address, std::uintptr_t stack_pointer,
                       const stack_extent& extent) noexcept {
  if (extent.top == 0 || stack_pointer > extent.top) {
    return false;
  }
  // Within reach of the lowest address, without overflowing past the top
  // of the address space, where a 32-bit process's stack may end.
  if (extent.lowest > stack_fault_reach &&
      (stack_pointer <= extent.lowest || stack_pointer - extent.lowest <= stack_fault_reach)) {
    return true;
  }
  if (address < extent.lowest) {
    return stack_pointer >= extent.lowest && extent.lowest - address <= stack_fault_reach;
  }
  return address <= extent.top &&
         (address >= stack_pointer || stack_pointer - address <= stack_fault_reach);
}

}  // namespace runtime
