#include "runtime/byte_copy.hpp"

namespace runtime {
namespace {

// One block of `size` bytes: a copy of constant size, which the compiler
// turns into loads and stores that any alignment allows, never a call.
template <std::size_t size>
void copy_block(unsigned char* to, const unsigned char* from) noexcept {
  __builtin_memcpy(to, from, size);
}

}  // namespace

void copy_bytes(void* to, const void* from, std::size_t count) noexcept {
  auto* out = static_cast<unsigned char*>(to);
  const auto* in = static_cast<const unsigned char*>(from);
  // Short runs as two blocks that may overlap, the second ending at the
  // end: no loop, whatever the count.
  if (count >= 8) {
    // Whole blocks up to the last one, which ends at the end. The empty
    // statement hides the offset's progression from the compiler, which
    // would otherwise see the loop for a copy and call memcpy for it.
    for (std::size_t offset = 0; offset + 8 < count; offset += 8) {
      copy_block<8>(out + offset, in + offset);
      asm("" : "+r"(offset));
    }
    copy_block<8>(out + count - 8, in + count - 8);
  } else if (count >= 4) {
    copy_block<4>(out, in);
    copy_block<4>(out + count - 4, in + count - 4);
  } else if (count >= 2) {
    copy_block<2>(out, in);
    copy_block<2>(out + count - 2, in + count - 2);
  } else if (count == 1) {
    *out = *in;
  }
}

}  // namespace runtime
