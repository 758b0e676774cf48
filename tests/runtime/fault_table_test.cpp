/*
 * Tests the two steps from a processor fault to a failure: sorting an access violation into one of
 * two rows by its address, then turning a row into a kind and a message. The first step takes the
 * readability check as a function, so the tests pass one that answers from fixed bounds. The
 * second step is checked against a table of expected rows.
 */
#include "runtime/fault_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace {

using runtime::processor_fault;

// A fake address space: the bytes from 0x10000 up to 0x12fff can be read.
constexpr std::uintptr_t readable_low = 0x10000;
// Inclusive: this is the last readable address, and 0x13000 is the first one past it.
constexpr std::uintptr_t readable_high = 0x12fff;

// Compares numbers and dereferences nothing, so the addresses in the cases need not be mapped.
bool fake_readable(std::uintptr_t address) noexcept {
  return address >= readable_low && address <= readable_high;
}

struct access_case {
  const char* name;
  std::uintptr_t address;
  processor_fault row;
};

void PrintTo(const access_case& c, std::ostream* out) { *out << c.name; }

class AccessViolationTest : public testing::TestWithParam<access_case> {};

// Traced: 0xf000 is a multiple of 4 and 0xf000 + 0x1000 = 0x10000 is readable, so it falls in the
// first row. 0xf002 leads to the readable 0x10002 but is not a multiple of 4, and 0x12000 is a
// multiple but leads to 0x13000; both fall in the second row. Null is a multiple of 4 too, and
// ends in the second row because 0x1000 is unreadable here.
TEST_P(AccessViolationTest, FallsInItsRow) {
  EXPECT_EQ(runtime::classify_access_violation(GetParam().address, fake_readable), GetParam().row);
}

// The first row needs an address that is a multiple of 4 and whose address
// 4096 bytes higher can be read; any other access violation is the second.
INSTANTIATE_TEST_SUITE_P(
    Rows, AccessViolationTest,
    testing::Values(access_case{"multiple_of_8", readable_low - 4096,
                                processor_fault::erroneous_memory_access},
                    access_case{"multiple_of_4_not_of_8", readable_low - 4096 + 4,
                                processor_fault::erroneous_memory_access},
                    access_case{"not_a_multiple_of_4", readable_low - 4096 + 2,
                                processor_fault::access_violation},
                    access_case{"plus_4096_is_the_last_readable_byte", readable_high - 4096 - 3,
                                processor_fault::erroneous_memory_access},
                    access_case{"plus_4096_just_past_the_last_readable_byte",
                                readable_high - 4096 + 1, processor_fault::access_violation},
                    access_case{"plus_4096_just_below_the_first_readable_byte",
                                readable_low - 4096 - 4, processor_fault::access_violation},
                    access_case{"null", 0, processor_fault::access_violation}),
    [](const testing::TestParamInfo<access_case>& info) { return std::string(info.param.name); });

// Each row becomes its own failure; the two access-violation rows and the
// stack overflow differ in kind or message.
TEST(FaultFailure, RowsHaveTheirKindsAndMessages) {
  using runtime::failure_kind;
  const struct {
    processor_fault row;
    failure_kind kind;
    const char* message;
  } rows[] = {
      {processor_fault::erroneous_memory_access, failure_kind::storage_error,
       "stack overflow (or erroneous memory access)"},
      {processor_fault::access_violation, failure_kind::program_error,
       "EXCEPTION_ACCESS_VIOLATION"},
      {processor_fault::stack_overflow, failure_kind::storage_error, "EXCEPTION_STACK_OVERFLOW"},
      {processor_fault::int_divide_by_zero, failure_kind::constraint_error,
       "EXCEPTION_INT_DIVIDE_BY_ZERO"},
      {processor_fault::int_overflow, failure_kind::constraint_error, "EXCEPTION_INT_OVERFLOW"},
      {processor_fault::array_bounds_exceeded, failure_kind::constraint_error,
       "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
      {processor_fault::datatype_misalignment, failure_kind::constraint_error,
       "EXCEPTION_DATATYPE_MISALIGNMENT"},
      {processor_fault::priv_instruction, failure_kind::program_error,
       "EXCEPTION_PRIV_INSTRUCTION"},
      {processor_fault::single_step, failure_kind::program_error, "EXCEPTION_SINGLE_STEP"},
      {processor_fault::noncontinuable_exception, failure_kind::program_error,
       "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
      {processor_fault::invalid_disposition, failure_kind::program_error,
       "EXCEPTION_INVALID_DISPOSITION"},
      {processor_fault::other, failure_kind::program_error, "unhandled signal"},
  };
  for (const auto& row : rows) {
    const runtime::check_failure failure = runtime::fault_failure(row.row);
    // The expected message is printed to tell which row had the wrong kind, since one test loops
    // over the whole table.
    EXPECT_EQ(failure.kind(), row.kind) << row.message;
    EXPECT_EQ(failure.message(), row.message);
  }
}

}  // namespace
