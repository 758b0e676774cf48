// The rows that a processor's instructions give on Linux where the build
// takes the generic part: the division's, from the signal and its si_code,
// and none of the probe's instruction faults, which the generic probe does
// not raise (each is the probe's program_error there).
#include <linux/audit.h>

#include <array>
#include <cstdint>
#include <fstream>

#include "tests/support/processor_rows.hpp"

namespace test_support {
namespace {

// Whether integer division traps is the processor's: the rows say so for
// the processors the generic part is tested on, and leave the division out
// on any other.
processor_rows generic_rows() {
#if defined(__powerpc64__)
  processor_rows rows = rows_without_division_trap("integer division does not trap on ppc64");
#elif defined(__sparc__) && defined(__arch64__)
  // sdivx traps on a zero divisor (SIGFPE, FPE_INTDIV), and INT_MIN / -1
  // fits its 64-bit quotient. Loads check their alignment first: the odd
  // read below a readable page is a misaligned access (SIGBUS, BUS_ADRALN).
  processor_rows rows{
      .no_division_trap = "",
      .divide_overflow = {"divide-overflow", "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO",
                          "INT_MIN / -1 does not trap on sparc64"},
      .faults = {{"odd-no-access-read-below-readable", "CONSTRAINT_ERROR",
                  "EXCEPTION_DATATYPE_MISALIGNMENT"}},
      .states = {},
      .not_under_emulator = {{"divide-by-zero",
                              "qemu-sparc64 stops at the division trap instead of raising SIGFPE"}},
  };
  return rows;
#else
  processor_rows rows = rows_without_division_trap(
      "whether integer division traps on this processor is its own part's to tell");
#endif
  rows.faults = {};
  return rows;
}

}  // namespace

const processor_rows& this_processor() {
  static const processor_rows rows = generic_rows();
  return rows;
}

// The processor's AUDIT_ARCH_ value, from the test program's own ELF header:
// its machine, with the flags of a 64-bit and of a little-endian processor.
std::uint32_t audit_architecture() {
  std::array<unsigned char, 20> header{};
  std::ifstream("/proc/self/exe", std::ios::binary)
      .read(reinterpret_cast<char*>(header.data()), header.size());
  const bool wide = header[4] == 2;           // ELFCLASS64
  const bool little_endian = header[5] == 1;  // ELFDATA2LSB
  const std::uint32_t machine =
      little_endian ? header[18] | header[19] << 8 : header[18] << 8 | header[19];
  return machine | (wide ? __AUDIT_ARCH_64BIT : 0) | (little_endian ? __AUDIT_ARCH_LE : 0);
}

}  // namespace test_support
