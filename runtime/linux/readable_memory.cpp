/*
 * Finds how many bytes at an address can be read, one kernel-tested word at a time, then copies
 * just those, so that a bad address gives a short count, not a fault.
 */
#include "runtime/linux/readable_memory.hpp"

#include <sys/syscall.h>

#include <cerrno>

#include "runtime/byte_copy.hpp"

namespace runtime::linux_fault::readable_memory {
namespace {

constexpr std::uintptr_t word_of(std::uintptr_t address) noexcept {
  return address & ~(word_size - 1);
}

}  // namespace

std::size_t readable_prefix(std::uintptr_t address, std::size_t size,
                            word_test readable_word) noexcept {
  std::size_t count = 0;
  for (std::uintptr_t at = word_of(address); count < size && readable_word(at); at += word_size) {
    // 0 past the top of the address space, where the room is what is left.
    const std::uintptr_t readable_end = at + word_size;
    // With words of 8 bytes, address 0x1005 and size 10, the first word gives room 3 and the
    // second 11, cut to 10.
    const std::uintptr_t room = readable_end - address;
    count = room < size ? static_cast<std::size_t>(room) : size;
    // Without this stop the walk would go on at address 0.
    if (readable_end == 0) {
      break;
    }
  }
  return count;
}

bool readable_word(std::uintptr_t word) noexcept {
  return kernel_call(SYS_rt_sigprocmask, -1, static_cast<long>(word), 0,
                     sizeof(whole_kernel_sigset)) == -EINVAL;
}

bool readable(std::uintptr_t address) noexcept { return readable_word(word_of(address)); }

std::size_t read_checked(std::uintptr_t address, void* to, std::size_t size) noexcept {
  const std::size_t count = readable_prefix(address, size, readable_word);
  // A first word that cannot be read makes the count 0.
  copy_bytes(to, reinterpret_cast<const void*>(address), count);
  return count;
}

}  // namespace runtime::linux_fault::readable_memory
