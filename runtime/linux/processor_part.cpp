// The functions of the processor's part that most processors answer alike,
// over the description that each part gives of itself (this_part).
#include "runtime/linux/processor_part.hpp"

#include <sys/syscall.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace runtime::linux_fault {
namespace {

// Every field of the struct is a word: the handler, the flags, the
// restorer, and the mask's words.
constexpr std::size_t word_size = sizeof(unsigned long);
static_assert(sizeof(std::uintptr_t) == word_size);
constexpr std::size_t mask_words = sizeof(whole_kernel_sigset) / word_size;
static_assert(mask_words * word_size == sizeof(whole_kernel_sigset));
constexpr std::size_t set_words = sizeof(kernel_sigset) / word_size;

constexpr unsigned long restorer_flag = 0x04000000;  // SA_RESTORER, where a processor has it

// The mask's word `index`, as the kernel numbers them: the first holds
// signals 1 to 32 on a 32-bit processor, all 64 on a 64-bit one; those past
// signal 64 hold none.
constexpr unsigned long mask_word(kernel_sigset mask, std::size_t index) noexcept {
  return index < set_words ? static_cast<unsigned long>(mask >> (CHAR_BIT * word_size * index)) : 0;
}

}  // namespace

// The struct is followed by the mask again. qemu-user 7.2 reads riscv64's
// struct, which has no restorer field, as if it had one before the mask,
// and so takes the mask from the word after the struct; whatever that held
// (the stack protector's canary, say) would then be blocked in the handler,
// and a fault there would end the process. The kernel reads only its own
// struct.
long set_signal_action(int signal, std::uintptr_t handler, unsigned long flags,
                       kernel_sigset mask) noexcept {
  if (this_part.set_action != nullptr) {
    return this_part.set_action(signal, handler, flags, mask);
  }
  const signal_action_layout layout = this_part.signal_action;
  std::array<unsigned long, 3 + 2 * mask_words> words{};
  std::size_t next = 0;
  const unsigned long given_flags = layout.restorer != nullptr ? flags | restorer_flag : flags;
  if (layout.flags_first) {
    words[next++] = given_flags;
    words[next++] = handler;
  } else {
    words[next++] = handler;
    words[next++] = given_flags;
  }
  if (layout.restorer_field) {
    words[next++] = reinterpret_cast<std::uintptr_t>(layout.restorer);
  }
  for (std::size_t copy = 0; copy < 2; ++copy) {
    for (std::size_t index = 0; index < mask_words; ++index) {
      words[next++] = mask_word(mask, index);
    }
  }
  return kernel_call(SYS_rt_sigaction, signal, address_argument(words.data()), 0,
                     sizeof(whole_kernel_sigset));
}

std::uintptr_t fault_address(const siginfo_t& info, const ucontext_t& context,
                             checked_read read) noexcept {
  return this_part.fault_address != nullptr ? this_part.fault_address(info, context, read)
                                            : reinterpret_cast<std::uintptr_t>(info.si_addr);
}

processor_fault classify_kernel_trap(const siginfo_t& info, const ucontext_t& context,
                                     checked_read read) noexcept {
  return this_part.kernel_trap != nullptr ? this_part.kernel_trap(info, context, read)
                                          : processor_fault::access_violation;
}

processor_fault classify_divide_error(const siginfo_t& info, const ucontext_t& context,
                                      checked_read read) noexcept {
  return this_part.divide_error != nullptr ? this_part.divide_error(info, context, read)
                                           : processor_fault::int_divide_by_zero;
}

processor_fault classify_illegal_instruction(const siginfo_t& info, const ucontext_t& context,
                                             checked_read read) noexcept {
  const bool privileged = this_part.privileged_instruction != nullptr &&
                          this_part.privileged_instruction(info, context, read);
  return privileged ? processor_fault::priv_instruction : processor_fault::other;
}

}  // namespace runtime::linux_fault
