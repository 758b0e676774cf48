#include "runtime/linux/stack_bound.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace {

namespace stack_bound = runtime::linux_fault::stack_bound;

constexpr std::uint64_t kib = 1024;
constexpr std::uint64_t mib = 1024 * kib;

// A stack's top, below 4 GiB so that a 32-bit process may have it too.
constexpr std::uintptr_t stack_top = 0xbf000000;

TEST(KeptLimit, IsAFiniteLimitAsSetAndBoundsAnUnlimitedOne) {
  EXPECT_EQ(stack_bound::kept_limit(16 * kib, stack_top), 16 * kib);
  EXPECT_EQ(stack_bound::kept_limit(8 * mib, stack_top), 8 * mib);
  EXPECT_EQ(stack_bound::kept_limit(64 * mib, stack_top), 64 * mib);
  EXPECT_EQ(stack_bound::kept_limit(stack_top - 1, stack_top), stack_top - 1);
  EXPECT_EQ(stack_bound::kept_limit(stack_bound::unlimited, stack_top), 8 * mib);
  EXPECT_TRUE(stack_bound::is_unlimited(stack_bound::unlimited, stack_top));
  EXPECT_FALSE(stack_bound::is_unlimited(64 * mib, stack_top));
}

// A finite limit that reaches past the stack's top bounds nothing, as an
// unlimited one: such as a 32-bit process's limit of 4 GiB less 2 bytes,
// which a 32-bit kernel keeps.
TEST(KeptLimit, BoundsAFiniteLimitPastTheTop) {
  EXPECT_TRUE(stack_bound::is_unlimited(stack_top, stack_top));
  EXPECT_TRUE(stack_bound::is_unlimited(0xfffffffe, stack_top));
  EXPECT_EQ(stack_bound::kept_limit(0xfffffffe, stack_top), 8 * mib);
  EXPECT_EQ(stack_bound::kept_limit(stack_bound::unlimited - 1, stack_top), 8 * mib);
}

struct guard_case {
  const char* name;
  std::uintptr_t top;
  std::uintptr_t page_size;
  std::uintptr_t start;  // 0 with size 0: no guard
  std::size_t size;
};

void PrintTo(const guard_case& c, std::ostream* out) { *out << c.name; }

class GuardTest : public testing::TestWithParam<guard_case> {};

TEST_P(GuardTest, EndsWhereTheBoundEnds) {
  const guard_case& c = GetParam();
  const stack_bound::guard_pages guard = stack_bound::guard_below(c.top, c.page_size);
  EXPECT_EQ(guard.start, c.start);
  EXPECT_EQ(guard.size, c.size);
}

constexpr std::uintptr_t top = std::uintptr_t{0xbf800000};  // page-aligned on every size
constexpr std::uintptr_t bound = 8 * mib;
constexpr std::size_t guard = stack_bound::guard_size;

INSTANTIATE_TEST_SUITE_P(
    Cases, GuardTest,
    testing::Values(
        // The guard's end is the bound's: the stack may use all 8 MiB, and
        // the first page below them faults.
        guard_case{"page_aligned_top", top, 4096, top - bound - guard, guard},
        // A top inside a page: the guard ends at the page boundary below
        // the bound, so the stack keeps a little less than 8 MiB.
        guard_case{"top_inside_a_page", top + 100, 4096, top - bound - guard, guard},
        guard_case{"large_pages", top + 4096, 64 * kib, top - bound - guard, guard},
        // No room below the bound for the whole guard.
        guard_case{"no_room", bound + guard - 1, 4096, 0, 0},
        guard_case{"just_room", bound + guard, 4096, 0, guard}),
    [](const testing::TestParamInfo<guard_case>& info) { return std::string(info.param.name); });

}  // namespace
