#include "runtime/stack_overflow.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using runtime::stack_extent;
using runtime::stack_extent_below;

constexpr std::uintptr_t kib = 1024;
constexpr std::uintptr_t mib = 1024 * kib;
// Three eighths up the address space, on 32-bit and 64-bit processors alike.
constexpr std::uintptr_t top = std::uintptr_t{3} << (sizeof(std::uintptr_t) * 8 - 3);
constexpr std::uintmax_t huge_limit = std::numeric_limits<std::uintmax_t>::max() - 1;

TEST(StackExtent, SaturatesAtTheBottomOfTheAddressSpace) {
  EXPECT_EQ(stack_extent_below(top, 8 * mib).lowest, top - 8 * mib);
  EXPECT_EQ(stack_extent_below(top, huge_limit).lowest, 0u);
  EXPECT_EQ(stack_extent_below(top, top).lowest, 0u);
  EXPECT_EQ(stack_extent_below(0, 8 * mib).top, 0u);
}

struct overflow_case {
  const char* name;
  std::uintmax_t limit;
  std::uintptr_t address;
  std::uintptr_t stack_pointer;
  bool overflow;
  std::uintptr_t stack_top = top;
};

void PrintTo(const overflow_case& c, std::ostream* out) { *out << c.name; }

class StackOverflowTest : public testing::TestWithParam<overflow_case> {};

TEST_P(StackOverflowTest, ToldByStackPointerAndAddress) {
  const overflow_case& c = GetParam();
  EXPECT_EQ(runtime::is_stack_overflow(c.address, c.stack_pointer,
                                       stack_extent_below(c.stack_top, c.limit)),
            c.overflow);
}

constexpr std::uintptr_t floor_8_mib = top - 8 * mib;
// A stack top 8 KiB below the end of the address space.
// A stack top whose floor under 8 MiB is the reach itself.
constexpr std::uintptr_t low_top = 8 * mib + runtime::stack_fault_reach;
constexpr std::uintptr_t highest_top = std::numeric_limits<std::uintptr_t>::max() - 8 * kib + 1;

INSTANTIATE_TEST_SUITE_P(
    Cases, StackOverflowTest,
    testing::Values(
        // A push just below the lowest address, from a stack pointer at it.
        overflow_case{"push_below_the_floor", 8 * mib, floor_8_mib - 8, floor_8_mib, true},
        // A frame of 3 MiB taken in one step: the stack pointer is past the
        // floor, the first store near the frame's top.
        overflow_case{"large_frame_past_the_floor", 8 * mib, floor_8_mib - 8, floor_8_mib - 3 * mib,
                      true},
        // Told by the stack pointer past the floor alone: the address is
        // far below the floor, and near the stack pointer.
        overflow_case{"large_frame_store_far_below", 8 * mib, floor_8_mib - 3 * mib - 8 * kib,
                      floor_8_mib - 3 * mib, true},
        overflow_case{"large_frame_store_beyond_reach_below_the_stack_pointer", 8 * mib,
                      floor_8_mib - 3 * mib - runtime::stack_fault_reach - 1, floor_8_mib - 3 * mib,
                      false},
        // A frame of 3 MiB whose pages are probed ahead of the stack pointer,
        // which moves only after the loop: the probe faults just below the
        // floor while the stack pointer is still 1 MiB above it.
        overflow_case{"probe_ahead_just_below_the_floor", 8 * mib, floor_8_mib - 8,
                      floor_8_mib + 1 * mib, true},
        overflow_case{"probe_ahead_at_the_reach_below_the_floor", 8 * mib,
                      floor_8_mib - runtime::stack_fault_reach, floor_8_mib + 2 * mib, true},
        overflow_case{"beyond_reach_below_the_floor", 8 * mib,
                      floor_8_mib - runtime::stack_fault_reach - 1, floor_8_mib + 1 * mib, false},
        // The same address with the stack pointer elsewhere is not the stack's.
        overflow_case{"below_the_floor_stack_pointer_off_the_stack", 8 * mib, floor_8_mib - 8,
                      top + 8 * mib, false},
        // A stack that ends within the reach of the top of the address
        // space, as a 32-bit process's may: the reach above the lowest
        // address runs past the end of the address space.
        overflow_case{"push_below_the_floor_at_the_address_space_top", 16 * kib,
                      highest_top - 16 * kib - 48 * kib, highest_top - 16 * kib - 48 * kib + 4,
                      true, highest_top},
        // A limit past the bottom of the address space: told by the address
        // near the stack pointer alone.
        overflow_case{"huge_limit_push", huge_limit, top - 900 * mib, top - 900 * mib + 8, true},
        overflow_case{"huge_limit_null_read", huge_limit, 0, top - 900 * mib, false},
        overflow_case{"small_limit_push", 16 * kib, top - 16 * kib - 8, top - 16 * kib, true},
        // Accesses elsewhere, with the stack pointer in the middle of the stack.
        overflow_case{"null_read", 8 * mib, 0, top - 64 * kib, false},
        overflow_case{"heap_address", 8 * mib, top - 512 * mib, top - 64 * kib, false},
        overflow_case{"just_beyond_reach_below_the_stack_pointer", 8 * mib,
                      top - 64 * kib - runtime::stack_fault_reach - 1, top - 64 * kib, false},
        overflow_case{"above_the_top", 8 * mib, top + 4096, top - 64 * kib, false},
        // A stack pointer that is not on this stack at all.
        overflow_case{"stack_pointer_above_the_top", 8 * mib, top + 8 * mib, top + 8 * mib + 8,
                      false},
        // Each distance at its boundary, and one byte past it.
        overflow_case{"stack_pointer_at_the_top", 8 * mib, top - 8, top, true},
        overflow_case{"stack_pointer_just_above_the_top", 8 * mib, top - 8, top + 1, false},
        // A null pointer's fault is not the stack's, however near the floor
        // the stack pointer is, or however far past it.
        overflow_case{"null_write_stack_pointer_near_the_floor", 8 * mib, 0,
                      floor_8_mib + runtime::stack_fault_reach, false},
        overflow_case{"null_write_stack_pointer_at_the_floor", 8 * mib, 0, floor_8_mib, false},
        overflow_case{"null_write_stack_pointer_past_the_floor", 8 * mib, 0, floor_8_mib - 3 * mib,
                      false},
        overflow_case{"above_the_top_stack_pointer_past_the_floor", 8 * mib, top + 4096,
                      floor_8_mib - 8, false},
        overflow_case{"address_at_the_floor_stack_pointer_high", 8 * mib, floor_8_mib,
                      top - 64 * kib, false},
        overflow_case{"address_at_the_top", 8 * mib, top, top - 64 * kib, true},
        overflow_case{"address_just_above_the_top", 8 * mib, top + 1, top - 64 * kib, false},
        overflow_case{"at_the_reach_below_the_stack_pointer", 8 * mib,
                      top - 64 * kib - runtime::stack_fault_reach, top - 64 * kib, true},
        // A floor no higher than the reach, near the bottom of the address
        // space: no distance wraps there. An address above the top is not
        // the stack's, wherever the stack pointer is; a push below a stack
        // pointer at the floor or past it is.
        overflow_case{"floor_at_the_reach_address_above_the_top", 8 * mib, low_top + 4096,
                      runtime::stack_fault_reach + 100, false, low_top},
        overflow_case{"floor_above_the_reach_address_above_the_top", 8 * mib, low_top + 4096 + 1,
                      runtime::stack_fault_reach + 100 + 1, false, low_top + 1},
        overflow_case{"push_below_a_floor_at_the_reach", 8 * mib, runtime::stack_fault_reach - 8,
                      runtime::stack_fault_reach, true, low_top},
        overflow_case{"push_below_a_floor_at_the_reach_from_below_it", 8 * mib,
                      runtime::stack_fault_reach - 8, runtime::stack_fault_reach - 1, true,
                      low_top},
        overflow_case{"push_at_the_bottom_of_the_address_space", 8 * mib, 0, 8, true, low_top},
        overflow_case{"probe_ahead_at_the_bottom_of_the_address_space", 8 * mib, 0,
                      runtime::stack_fault_reach + 8, true, low_top},
        // A stack pointer that the processor's part cannot read: the address
        // alone tells, from the reach below the floor up to the top.
        overflow_case{"unknown_stack_pointer_push_below_the_floor", 8 * mib, floor_8_mib - 8,
                      runtime::unknown_stack_pointer, true},
        overflow_case{"unknown_stack_pointer_at_the_reach_below_the_floor", 8 * mib,
                      floor_8_mib - runtime::stack_fault_reach, runtime::unknown_stack_pointer,
                      true},
        overflow_case{"unknown_stack_pointer_just_beyond_the_reach_below_the_floor", 8 * mib,
                      floor_8_mib - runtime::stack_fault_reach - 1, runtime::unknown_stack_pointer,
                      false},
        overflow_case{"unknown_stack_pointer_address_at_the_top", 8 * mib, top,
                      runtime::unknown_stack_pointer, true},
        overflow_case{"unknown_stack_pointer_address_above_the_top", 8 * mib, top + 1,
                      runtime::unknown_stack_pointer, false},
        overflow_case{"unknown_stack_pointer_null_write", 8 * mib, 0,
                      runtime::unknown_stack_pointer, false},
        overflow_case{"unknown_stack_pointer_heap_address", 8 * mib, top - 512 * mib,
                      runtime::unknown_stack_pointer, false}),
    [](const testing::TestParamInfo<overflow_case>& info) { return std::string(info.param.name); });

// Under a limit of 16, 32 or 64 KiB the stack pointer is always within the
// reach of the floor, 3 to 12 KiB below the top at the start of a small
// program: a fault far from the stack is still not its overflow, and one
// next to it still is.
std::deque<std::string> small_limit_names;

std::vector<overflow_case> small_limit_cases() {
  std::vector<overflow_case> cases;
  const auto add = [&](const std::string& name, std::uintmax_t limit, std::uintptr_t address,
                       std::uintptr_t stack_pointer, bool overflow) {
    small_limit_names.push_back(name + "_" + std::to_string(limit / kib) + "_kib_" +
                                std::to_string((top - stack_pointer) / kib) + "_kib_below_the_top");
    cases.push_back({small_limit_names.back().c_str(), limit, address, stack_pointer, overflow});
  };
  for (const std::uintmax_t limit : {16 * kib, 32 * kib, 64 * kib}) {
    const std::uintptr_t floor = top - static_cast<std::uintptr_t>(limit);
    for (const std::uintptr_t depth : {3 * kib, 12 * kib}) {
      const std::uintptr_t stack_pointer = top - depth;
      add("null_write", limit, 0, stack_pointer, false);
      add("null_write_at_an_offset", limit, 4096 + 16, stack_pointer, false);
      add("heap_address", limit, top - 512 * mib, stack_pointer, false);
      add("push", limit, stack_pointer - 8, stack_pointer, true);
      add("probe_ahead_below_the_floor", limit, floor - 8, stack_pointer, true);
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(SmallLimits, StackOverflowTest, testing::ValuesIn(small_limit_cases()),
                         [](const testing::TestParamInfo<overflow_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
