// What the MIPS processor parts of the Linux fault conversion share: the
// saved registers, the result of a system call (an error flag in a3, the
// error number positive in v0), the kernel's struct sigaction (the flags
// first, no restorer field), the privileged instructions, which a delay
// slot may hold, and the report's one-byte write. Each part gives its
// decoder, its system calls and the width of its words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/linux/processor_part.hpp"

namespace runtime::linux_fault::mips_family {

// The kernel's siginfo has the code before the error number on MIPS (after
// it elsewhere): the C library's siginfo_t, which the handler reads, must
// have them where the kernel writes them.
static_assert(offsetof(siginfo_t, si_code) == 4);
static_assert(offsetof(siginfo_t, si_errno) == 8);

// The numbers of the registers in the saved context.
inline constexpr int v0 = 2;
inline constexpr int a3 = 7;
inline constexpr int sp = 29;

inline std::uintptr_t saved_pc(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(context.uc_mcontext.pc);
}

// A register as the part's word: a 32-bit part's are saved sign-extended.
inline long saved_register(const ucontext_t& context, int number) noexcept {
  return static_cast<long>(context.uc_mcontext.gregs[number]);
}

// The kernel sets a3 for a failed call, whose v0 is then the error number.
inline long call_result(long v0_value, long a3_value) noexcept {
  return a3_value != 0 ? -v0_value : v0_value;
}

// The kernel reports a coprocessor 0 instruction run in user mode as an
// illegal one (the coprocessor is unusable there), at the address of the
// branch before it when it is in a delay slot: the word at the reported
// address is a branch, and the instruction is the next one. The words are
// read only once the kernel has said they can be.
template <typename Decoder>
bool is_privileged_instruction(const siginfo_t& /*info*/, const ucontext_t& context,
                               checked_read read) noexcept {
  std::array<unsigned char, 2 * Decoder::length> code;
  const std::size_t length = read(saved_pc(context), code.data(), code.size());
  if (length < Decoder::length) {
    return false;
  }
  const std::uint32_t first = Decoder::word(std::span(code).template first<Decoder::length>());
  if (!Decoder::has_delay_slot(first)) {
    return Decoder::is_privileged(first);
  }
  return length == code.size() &&
         Decoder::is_privileged(Decoder::word(std::span(code).template last<Decoder::length>()));
}

// The description of a part whose decoder is `Decoder`: the kernel returns
// from a handler through its own code (the vDSO's), every memory fault
// comes with its whole address, and a division by zero traps only by the
// compiler's check (teq), whose code the kernel reports as FPE_INTDIV.
template <typename Decoder>
inline constexpr processor_part part{
    .signal_action = {.restorer_field = false, .restorer = nullptr, .flags_first = true},
    .privileged_instruction = is_privileged_instruction<Decoder>,
};

}  // namespace runtime::linux_fault::mips_family

// runtime_linux_report_byte on MIPS, with the word's instructions `add`
// and `subtract` (addiu and subu, or daddiu and dsubu), `load` and `store`
// (lw and sw, or ld and sd), and the number of write. The count's address and its next value are
// kept in s0 and s1, which the system call keeps, saved on the stack; the delay slots are filled by
// hand. Success is a3 clear and v0 1; the result is negated only after the store's window, so that
// the handler reads the call's own registers there.
#define RUNTIME_LINUX_MIPS_REPORT_BYTE(add, subtract, load, store, write_number)    \
  RUNTIME_LINUX_REPORT_BYTE(".set push\n\t.set noreorder\n",                        \
                            add " $sp, $sp, -16\n\t" store " $s0, 0($sp)\n\t" store \
                                " $s1, 8($sp)\n\t"                                  \
                                "move $s0, $a1\n\t"                                 \
                                "move $s1, $a2\n\t"                                 \
                                "move $a1, $a0\n\t"                                 \
                                "li $a0, 2\n\t"                                     \
                                "li $a2, 1\n\t"                                     \
                                "li $v0, " write_number                             \
                                "\n\t"                                              \
                                "syscall",                                          \
                            "bnez $a3, 1f\n\t"                                      \
                            "li $t0, 1\n\t"                                         \
                            "bne $v0, $t0, 1f\n\t"                                  \
                            "nop\n\t" store " $s1, 0($s0)",                         \
                            "beqz $a3, 2f\n\t"                                      \
                            "nop\n\t" subtract                                      \
                            " $v0, $zero, $v0\n"                                    \
                            "2:\n\t" load " $s0, 0($sp)\n\t" load                   \
                            " $s1, 8($sp)\n\t"                                      \
                            "jr $ra\n\t" add                                        \
                            " $sp, $sp, 16\n\t"                                     \
                            ".set pop")
