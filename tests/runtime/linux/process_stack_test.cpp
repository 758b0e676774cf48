/*
 * Checks how the top of the process stack is found: from the address of the executable's name when
 * there is one, and from a given frame otherwise. The cases lay out a name in an array and compare
 * offsets; the last test uses the values the kernel gave this process.
 */
#include "runtime/linux/process_stack.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>

namespace {

namespace process_stack = runtime::linux_fault::process_stack;

constexpr std::uintptr_t page = 8192;
// Aligned so that page boundaries fall at offsets 0, 8192 and 16384, which lets a case state its
// top as an offset.
alignas(page) char pages[3 * page];

struct top_case {
  const char* name;
  std::size_t name_start;  // offsets into `pages`
  std::size_t name_end;    // where the name's null character is
  std::size_t top;
};

void PrintTo(const top_case& c, std::ostream* out) { *out << c.name; }

class StackTopTest : public testing::TestWithParam<top_case> {};

TEST_P(StackTopTest, IsTheEndOfThePageAfterTheNameAndItsNullWord) {
  const top_case& c = GetParam();
  // Refilled for each case: a null left by an earlier one could end the name early.
  std::memset(pages, 'x', sizeof pages);
  pages[c.name_end] = '\0';
  const auto base = reinterpret_cast<std::uintptr_t>(pages);
  EXPECT_EQ(process_stack::stack_top(pages + c.name_start, page, 0x1234), base + c.top);
}

// The null word after the name, a pointer wide, still belongs to the stack.
constexpr std::size_t word = sizeof(void*);

// With 8-byte pointers, a name ending at 8183 has its null word at 8184 to 8191, so the top is
// 8192. One byte later the null word reaches into the next page and the top moves to 16384.
INSTANTIATE_TEST_SUITE_P(
    Cases, StackTopTest,
    testing::Values(top_case{"short_name", 0, 3, page},
                    top_case{"null_word_ends_the_page", 100, page - 1 - word, page},
                    top_case{"null_word_past_the_page", 100, page - word, 2 * page},
                    top_case{"name_across_a_page", page - 10, page + 10, 2 * page},
                    top_case{"empty_name_at_a_page_start", page, page, 2 * page}),
    [](const testing::TestParamInfo<top_case>& info) { return std::string(info.param.name); });

TEST(StackTop, IsTheFrameWithoutAName) {
  EXPECT_EQ(process_stack::stack_top(nullptr, page, 0x1234), 0x1234u);
}

// This process's own values, from the kernel's vector.
TEST(AuxValues, AreTheKernels) {
  const process_stack::aux_values aux = process_stack::read_aux_values();
  EXPECT_EQ(aux.page_size, static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)));
  ASSERT_NE(aux.executable_name, nullptr);
  const int local = 0;
  // A frame of 0 exposes the fallback, which would fail the next comparison. The stack grows
  // downwards, so a local lies below the top.
  const std::uintptr_t top = process_stack::stack_top(aux.executable_name, aux.page_size, 0);
  EXPECT_GT(top, reinterpret_cast<std::uintptr_t>(&local));
  EXPECT_EQ(top % aux.page_size, 0u);
}

}  // namespace
