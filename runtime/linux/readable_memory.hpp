// Reading memory in the fault handler only where the kernel says it can be
// read, so that a look at a faulting instruction or its operand never
// faults again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/linux/processor_part.hpp"

namespace runtime::linux_fault::readable_memory {

// Readability is asked of whole words of this size, the kernel's signal
// set's, each aligned to it, so that no word straddles a page.
inline constexpr std::uintptr_t word_size = sizeof(whole_kernel_sigset);

// Whether the whole word at `word` (aligned to word_size) can be read.
using word_test = bool (*)(std::uintptr_t word) noexcept;

// How many bytes from `address`, up to `size`, can be read: those of the
// readable words from the one that holds `address` on, up to the first word
// that `readable_word` says cannot be read or the end of the address space.
std::size_t readable_prefix(std::uintptr_t address, std::size_t size,
                            word_test readable_word) noexcept;

// The kernel's answer for the word at `word`: rt_sigprocmask reads the new
// set before it looks at `how`, and fails with EFAULT where it cannot,
// EINVAL (for the invalid `how`) where it can. No descriptor, no memory
// touched.
bool readable_word(std::uintptr_t word) noexcept;

// Whether the word that holds `address` can be read.
bool readable(std::uintptr_t address) noexcept;

// Copies readable_prefix's bytes to `to` and returns their count
// (linux_fault::checked_read).
std::size_t read_checked(std::uintptr_t address, void* to, std::size_t size) noexcept;

}  // namespace runtime::linux_fault::readable_memory
