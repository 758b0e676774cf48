// Telling a stack overflow of the main thread from another access violation,
// by where the stack pointer and the faulting address lie.
#pragma once

#include <cstdint>

namespace runtime {

// The addresses the main thread's stack may take: from its top down to
// `lowest`, where its size reaches the limit (0 when the limit reaches past
// the bottom of the address space).
struct stack_extent {
  std::uintptr_t top = 0;
  std::uintptr_t lowest = 0;
};

// The extent of a stack whose top is `top` under a size limit of `limit`
// bytes, in saturating arithmetic. An unknown top (0) gives an empty extent.
stack_extent stack_extent_below(std::uintptr_t top, std::uintmax_t limit) noexcept;

// How close to the stack pointer, or to the lowest address, a fault still
// counts as the stack's: the red zone, a push, a probe of the next page,
// with room to spare.
inline constexpr std::uintptr_t stack_fault_reach = std::uintptr_t{64} * 1024;

// Whether an access violation at `address`, with the interrupted stack
// pointer at `stack_pointer`, is an overflow of the stack of `extent`. The
// address must lie on the stack or next to it, at most the top:
// - at or above the lowest address, and between a little below the stack
//   pointer and the top: every page there belongs to the stack, so the
//   stack could not grow to take it; or
// - anywhere between a little below the stack pointer and the top, when the
//   stack pointer has reached the lowest address or gone past it in one
//   large frame; or
// - a little below the lowest address, with the stack pointer on the stack:
//   a large frame whose pages are probed ahead of the stack pointer, which
//   moves only once they all are.
// A fault anywhere else, such as a null pointer's, is not the stack's,
// however close to the lowest address a small limit puts the stack pointer.
// Where the stack pointer is unknown (unknown_stack_pointer: a processor
// part that cannot read it from the saved registers), the address alone
// tells: anywhere from a little below the lowest address up to the top.
bool is_stack_overflow(std::uintptr_t address, std::uintptr_t stack_pointer,
                       const stack_extent& extent) noexcept;

// The stack pointer that a processor part gives when it cannot read it: no
// stack's pointer is ever at address 0.
inline constexpr std::uintptr_t unknown_stack_pointer = 0;

}  // namespace runtime
