// What the kernel tells the process about itself in its aux vector, and the
// top of the main thread's stack, which follows from it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace runtime::linux_fault::process_stack {

struct aux_values {
  std::uintptr_t page_size = 4096;
  std::size_t signal_frame_size = 0;      // AT_MINSIGSTKSZ, where the kernel gives it
  const char* executable_name = nullptr;  // AT_EXECFN, the highest string on the stack
};

// The values from the kernel's own aux vector, as the C library kept it at
// start-up (getauxval): never from past the end of the environment, which a
// preloaded library may have replaced with one of its own. A value the
// kernel does not give keeps its default.
aux_values read_aux_values() noexcept;

// The top of the main stack: the end of the page that holds the end of the
// executable's name, which the kernel puts last, with the null word after
// it; without a name, `frame` (a frame of the main thread's start).
std::uintptr_t stack_top(const char* executable_name, std::uintptr_t page_size,
                         std::uintptr_t frame) noexcept;

}  // namespace runtime::linux_fault::process_stack
