// The bound of the main thread's stack: a finite limit as the user set it,
// an unlimited one bounded at start-up, so that an unbounded recursion ends
// in a stack overflow instead of taking all memory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace runtime::linux_fault::stack_bound {

// The kernel's RLIM64_INFINITY, which prlimit64 takes and gives on every
// processor (the C library's RLIM_INFINITY is 32 bits wide on 32-bit ones).
inline constexpr std::uint64_t unlimited = ~std::uint64_t{0};

// The bound of an unlimited stack: the usual default limit.
inline constexpr std::uint64_t unlimited_stack_bound = std::uint64_t{8} * 1024 * 1024;

// Where the bound cannot be set as the stack's limit, an inaccessible
// mapping below it stops the stack's growth: the kernel lets the stack grow
// up to such a mapping, and a probe of the next page then faults in it. As
// large as the kernel's own gap below a stack.
inline constexpr std::size_t guard_size = std::size_t{1} << 20;

// Whether a soft limit, as prlimit64 gives it, leaves a stack whose top is
// `top` unbounded: an unlimited one, and a finite one that reaches the
// bottom of the address space from the top. The stack then grows until
// memory, or a mapping below it, stops it, wherever that is, and a fault
// there is far from any bound the run could know (a 32-bit kernel keeps a
// 32-bit process's finite limit up to 4 GiB, past the top of its stack).
bool is_unlimited(std::uint64_t soft, std::uintptr_t top) noexcept;

// The limit the run keeps for the stack's soft limit `soft`: the limit
// itself when it bounds the stack, unlimited_stack_bound when it does not.
std::uint64_t kept_limit(std::uint64_t soft, std::uintptr_t top) noexcept;

// Where the guard goes below a stack whose top is `top`: the pages of
// guard_size bytes that end where unlimited_stack_bound bytes below the top
// end, at a page boundary. Its size is 0 where the address space has no
// room for it.
struct guard_pages {
  std::uintptr_t start = 0;
  std::size_t size = 0;
};
guard_pages guard_below(std::uintptr_t top, std::uintptr_t page_size) noexcept;

// Bounds the main stack and returns its limit: by lowering a limit that
// bounds nothing (`frame` stands for the top there, so that the start-up
// reads nothing of the aux vector), or, where the limit cannot be read or lowered, by the guard
// below the stack's top (process_stack.hpp; `frame` is a frame of the main thread's start). A
// mapping already there stops the stack's growth by itself.
std::uint64_t bound_stack(std::uintptr_t frame) noexcept;

}  // namespace runtime::linux_fault::stack_bound
