// The mipsel processor's part of the fault conversion on Linux: the o32
// ABI's system calls, on what the MIPS parts share.
#include <sys/syscall.h>

#include <cstddef>
#include <cstdint>

#include "runtime/linux/mipsel_instructions.hpp"
#include "runtime/linux/processor_part_mips_family.hpp"

namespace runtime::linux_fault {
namespace {

struct decoder {
  static constexpr std::size_t length = mipsel::instruction_length;
  static constexpr auto word = mipsel::instruction_word;
  static constexpr auto has_delay_slot = mipsel::has_delay_slot;
  static constexpr auto is_privileged = mipsel::is_privileged_instruction;
};

}  // namespace

// The number in v0, the first four arguments in a0 to a3, the fifth and
// sixth on the stack, at 16 and 20 bytes above the stack pointer, past the
// four words the o32 ABI keeps for the others. The kernel may change at,
// v1, the temporaries, hi and lo, and sets a3 for an error. A call that it
// restarts reads the stack's arguments again, which are still there.
long kernel_call(long number, long first, long second, long third, long fourth, long fifth,
                 long sixth) noexcept {
  register long v0 asm("$2") = number;
  register long a0 asm("$4") = first;
  register long a1 asm("$5") = second;
  register long a2 asm("$6") = third;
  register long a3 asm("$7") = fourth;
  asm volatile(
      "addiu $sp, $sp, -32\n\t"
      "sw %[fifth], 16($sp)\n\t"
      "sw %[sixth], 20($sp)\n\t"
      "syscall\n\t"
      "addiu $sp, $sp, 32"
      : "+r"(v0), "+r"(a3)
      : "r"(a0), "r"(a1), "r"(a2), [fifth] "r"(fifth), [sixth] "r"(sixth)
      : "$1", "$3", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25", "hi", "lo",
        "memory");
  return mips_family::call_result(v0, a3);
}

// The kernel's struct sigaction: an int of flags, the handler, then the
// 128-signal mask.
constexpr processor_part this_part = mips_family::part<decoder>;
static_assert(signal_action_mask_offset(this_part.signal_action) == 8);
static_assert(signal_action_size(this_part.signal_action) == 24);

// mmap2's offset is in 4096-byte units; it is 0 here.
long map_memory(std::uintptr_t address, std::size_t size, int protection, int flags) noexcept {
  return kernel_call(SYS_mmap2, static_cast<long>(address), static_cast<long>(size), protection,
                     flags, -1, 0);
}

// Nothing lingers here: no processor flag makes ordinary code fault.
void clear_fault_flags() noexcept {}

std::uintptr_t stack_pointer(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(mips_family::saved_register(context, mips_family::sp));
}

std::uintptr_t instruction_pointer(const ucontext_t& context) noexcept {
  return mips_family::saved_pc(context);
}

long system_call_result(const ucontext_t& context) noexcept {
  return mips_family::call_result(mips_family::saved_register(context, mips_family::v0),
                                  mips_family::saved_register(context, mips_family::a3));
}

static_assert(SYS_write == 4004);
RUNTIME_LINUX_MIPS_REPORT_BYTE("addiu", "subu", "lw", "sw", "4004");

}  // namespace runtime::linux_fault
