// The faults of MIPS instructions that the probe raises, alike on mips64el
// and mipsel. The kernel completes a misaligned load or store itself: no
// instruction faults for a misaligned address.
#pragma once

#include <string_view>

#include "tests/probe/probe_faults.hpp"

namespace probe::processor::mips_family {

// The status register of coprocessor 0, which user mode cannot reach.
inline void read_status() { asm volatile("mfc0 $t0, $12" : : : "$t0"); }

// The same, in the delay slot of a branch taken: the kernel reports the
// branch's address.
inline void read_status_in_delay_slot() {
  asm volatile(
      ".set push\n\t"
      ".set noreorder\n\t"
      "b 1f\n\t"
      "mfc0 $t0, $12\n"
      "1:\n\t"
      ".set pop"
      :
      :
      : "$t0");
}

// Opcode 0x3b is reserved.
inline void reserved_opcode() { asm volatile(".word 0xec000000"); }

inline void break_instruction() { asm volatile("break"); }

// add traps on a signed overflow of 32 bits.
inline void add_overflow() { asm volatile("add $t0, %0, %0" : : "r"(0x7fffffff) : "$t0"); }

inline constexpr instruction_faults faults{
    .privileged_instruction = read_status,
    .illegal_instruction = reserved_opcode,
    .breakpoint = break_instruction,
};

inline void raise_fault(std::string_view name) {
  if (name == "privileged-instruction-in-delay-slot") {
    read_status_in_delay_slot();
  } else if (name == "add-overflow") {
    add_overflow();
  }
  raise_instruction_fault(faults, name);
}

}  // namespace probe::processor::mips_family
