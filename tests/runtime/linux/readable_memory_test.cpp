#include "runtime/linux/readable_memory.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>

namespace {

namespace readable_memory = runtime::linux_fault::readable_memory;

constexpr std::uintptr_t word = readable_memory::word_size;
constexpr std::uintptr_t page = 4096;

// A fake address space: the pages from 0x10000 up to 0x12000 can be read,
// and so can the last page of the address space. A word is readable only
// when all of its bytes are, as the kernel answers.
constexpr std::uintptr_t readable_low = 0x10000;
constexpr std::uintptr_t readable_end = 0x12000;
constexpr std::uintptr_t last_page = std::numeric_limits<std::uintptr_t>::max() - page + 1;

bool fake_readable_byte(std::uintptr_t address) noexcept {
  return (address >= readable_low && address < readable_end) || address >= last_page;
}

bool fake_readable_word(std::uintptr_t at) noexcept {
  return fake_readable_byte(at) && fake_readable_byte(at + word - 1);
}

struct prefix_case {
  const char* name;
  std::uintptr_t address;
  std::size_t size;
  std::size_t readable;
};

void PrintTo(const prefix_case& c, std::ostream* out) { *out << c.name; }

class ReadablePrefixTest : public testing::TestWithParam<prefix_case> {};

TEST_P(ReadablePrefixTest, EndsAtTheFirstUnreadableWord) {
  const prefix_case& c = GetParam();
  EXPECT_EQ(readable_memory::readable_prefix(c.address, c.size, fake_readable_word), c.readable);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadablePrefixTest,
    testing::Values(prefix_case{"all_readable", readable_low + 0x100, 15, 15},
                    prefix_case{"nothing_asked", readable_low + 0x100, 0, 0},
                    prefix_case{"unaligned_start", readable_low + 0x103, 15, 15},
                    prefix_case{"unreadable_start", readable_low - 0x100, 15, 0},
                    // Up to the page's end, from an aligned start and from one inside
                    // the last word: a word from the address itself would straddle the
                    // page's end and read as unreadable.
                    prefix_case{"up_to_the_page_end", readable_end - 8, 15, 8},
                    prefix_case{"inside_the_last_word", readable_end - 3, 15, 3},
                    prefix_case{"last_byte_of_the_page", readable_end - 1, 15, 1},
                    prefix_case{"just_past_the_page", readable_end, 15, 0},
                    // Only what is asked, when the page's end is further.
                    prefix_case{"short_of_the_page_end", readable_end - 3 * word, 5, 5},
                    // The end of the address space: what is left, and no wrap to 0.
                    prefix_case{"at_the_address_space_end",
                                std::numeric_limits<std::uintptr_t>::max() - 3, 15, 4}),
    [](const testing::TestParamInfo<prefix_case>& info) { return std::string(info.param.name); });

// The kernel's answers: a mapped page, an unreadable one after it, address 0.
TEST(ReadableMemory, IsTheKernelsAnswer) {
  const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  void* mapped =
      mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(mapped) + size, size, PROT_NONE), 0);
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  static_cast<char*>(mapped)[size - 1] = 'z';
  EXPECT_TRUE(readable_memory::readable(start));
  EXPECT_TRUE(readable_memory::readable(start + size - 1));
  EXPECT_FALSE(readable_memory::readable(start + size));
  EXPECT_FALSE(readable_memory::readable(0));
  char copied[15] = {};
  EXPECT_EQ(readable_memory::read_checked(start + size - 1, copied, sizeof copied), 1u);
  EXPECT_EQ(copied[0], 'z');
  munmap(mapped, 2 * size);
}

}  // namespace
