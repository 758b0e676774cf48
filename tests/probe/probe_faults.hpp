// The processor faults that the probe can raise on this platform.
#pragma once

#include <cstdint>
#include <string_view>

namespace probe {

// Raises the fault called `name`; a name without a fault raises a
// program_error failure instead.
[[noreturn]] void raise_fault(std::string_view name);

// What each platform provides for raise_fault, in a file of its own.
namespace platform {

enum class page_access { none, read, read_write };

std::uintptr_t page_size();

// The address of two fresh pages, the first with `first`, the second with
// `second` access.
std::uintptr_t two_pages(page_access first, page_access second);

// Raises the fault called `name` if it is one that only this platform has.
void raise_platform_fault(std::string_view name);

// Runs the probe called `what`, with its arguments, if this platform has
// one of that name; false if it has none.
bool run_platform_probe(std::string_view what, std::string_view first, std::string_view second,
                        std::string_view third);

}  // namespace platform

// What each processor provides for raise_fault, in a file of its own
// (tests/probe_faults_<processor>.cpp).
namespace processor {

// Raises the fault called `name` if it is one of this processor's own
// instructions (a misaligned access, a privileged instruction, a trap).
void raise_processor_fault(std::string_view name);

// The faults of the processor's own instructions that most processors
// have, each raised by a function of the processor's file; null where it
// has none.
struct instruction_faults {
  void (*misaligned_read)() = nullptr;         // a misaligned access that faults
  void (*privileged_instruction)() = nullptr;  // one that only the kernel may run
  void (*illegal_instruction)() = nullptr;     // one defined as invalid
  void (*breakpoint)() = nullptr;              // the breakpoint instruction
};

// Raises the fault called `name` (misaligned-read, privileged-instruction,
// illegal-instruction or breakpoint) if `faults` has it.
void raise_instruction_fault(const instruction_faults& faults, std::string_view name);

// An address one byte past a word's alignment, of memory that can be read.
const void* misaligned_address();

}  // namespace processor
}  // namespace probe
