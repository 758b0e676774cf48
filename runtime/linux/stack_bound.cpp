/*
 * Gives the stack a finite bound. bound_stack keeps a soft limit that is already finite, and
 * lowers one that is not; where the limit cannot be read or set, it maps inaccessible pages below
 * the stack instead.
 */
#include "runtime/linux/stack_bound.hpp"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include "runtime/linux/kernel_call.hpp"
#include "runtime/linux/process_stack.hpp"

namespace runtime::linux_fault::stack_bound {
namespace {

void map_guard(std::uintptr_t frame) noexcept {
  const process_stack::aux_values aux = process_stack::read_aux_values();
  const guard_pages guard = guard_below(
      process_stack::stack_top(aux.executable_name, aux.page_size, frame), aux.page_size);
  if (guard.size == 0) {
    return;
  }
  // Results from -4095 to -1 are errors; lower negative ones are addresses in the upper half of
  // the address space.
  const long mapped = map_memory(guard.start, guard.size, PROT_NONE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE | MAP_NORESERVE);
  // A kernel without MAP_FIXED_NOREPLACE takes the address as a hint only.
  if ((mapped >= 0 || mapped <= -4096) && static_cast<std::uintptr_t>(mapped) != guard.start) {
    // A mapping placed elsewhere guards nothing, so it is given back.
    kernel_call(SYS_munmap, mapped, static_cast<long>(guard.size));
  }
}

}  // namespace

// A stack as large as its top address would reach down to address 0, so such a limit bounds
// nothing.
bool is_unlimited(std::uint64_t soft, std::uintptr_t top) noexcept {
  return soft == unlimited || soft >= top;
}

std::uint64_t kept_limit(std::uint64_t soft, std::uintptr_t top) noexcept {
  return is_unlimited(soft, top) ? unlimited_stack_bound : soft;
}

guard_pages guard_below(std::uintptr_t top, std::uintptr_t page_size) noexcept {
  // Below this sum the unsigned subtractions would wrap.
  if (top < unlimited_stack_bound + guard_size) {
    return {};
  }
  // Rounds down to a page: with pages of 0x1000, 0x12345678 becomes 0x12345000.
  const std::uintptr_t end = (top - unlimited_stack_bound) & ~(page_size - 1);
  return {end - guard_size, guard_size};
}

std::uint64_t bound_stack(std::uintptr_t frame) noexcept {
  // The kernel's struct rlimit64.
  struct {
    std::uint64_t soft;
    std::uint64_t hard;
  } limit{};
  if (kernel_call(SYS_prlimit64, 0, RLIMIT_STACK, 0, address_argument(&limit)) == 0) {
    const std::uint64_t kept = kept_limit(limit.soft, frame);
    if (kept == limit.soft) {
      return kept;
    }
    limit.soft = kept;
    // The hard limit goes back as it was read.
    if (kernel_call(SYS_prlimit64, 0, RLIMIT_STACK, address_argument(&limit), 0) == 0) {
      return kept;
    }
  }
  map_guard(frame);
  return unlimited_stack_bound;
}

}  // namespace runtime::linux_fault::stack_bound
