/*
 * Checks the tables that sort Linux signals: which ones are faults, which ones are in the set
 * taken over, and which processor_fault row a signal and its si_code map to. The first test walks
 * lists of signals against the predicate and the bit set; the parameterised one looks up one
 * signal and code per row.
 */
#include "runtime/linux/signal_table.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>
#include <vector>

namespace {

using runtime::processor_fault;
namespace table = runtime::linux_fault::signal_table;

TEST(SignalTable, TakesOverTheFaultAndFailureSignalsOnly) {
  for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) {
    EXPECT_TRUE(table::is_fault_signal(signal)) << signal;
    EXPECT_NE(table::taken_over_set & table::signal_bit(signal), 0u) << signal;
  }
  // These are taken over without being processor faults, so the set is wider than what
  // is_fault_signal accepts and neither can stand in for the other.
  for (const int signal : {SIGABRT, SIGXCPU}) {
    EXPECT_FALSE(table::is_fault_signal(signal)) << signal;
    EXPECT_NE(table::taken_over_set & table::signal_bit(signal), 0u) << signal;
  }
  // What only another process sends keeps the parent's disposition, and the
  // ignored signals are not handled.
  for (const int signal :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE, SIGXFSZ, SIGRTMIN}) {
    EXPECT_FALSE(table::is_fault_signal(signal)) << signal;
    EXPECT_EQ(table::taken_over_set & table::signal_bit(signal), 0u) << signal;
  }
  // Numbers just outside 1 to 64, the range that the 64-bit set can hold, are no fault signals.
  EXPECT_FALSE(table::is_fault_signal(0));
  EXPECT_FALSE(table::is_fault_signal(65));
  // Signal n has bit n - 1, so signal 1 is the lowest bit and 64 the highest; SIGSEGV, which is
  // 11, has bit 10.
  EXPECT_EQ(table::signal_bit(1), 1u);
  EXPECT_EQ(table::signal_bit(64), std::uint64_t{1} << 63);
}

struct row_case {
  const char* name;
  int signal;
  int code;
  processor_fault row;
};

void PrintTo(const row_case& c, std::ostream* out) { *out << c.name; }

class SignalRowTest : public testing::TestWithParam<row_case> {};

// Both values are needed, since code numbers are reused between signals: SEGV_MAPERR, BUS_ADRALN
// and FPE_INTDIV are all 1, yet each has a different row here.
TEST_P(SignalRowTest, IsTheCoarseRow) {
  EXPECT_EQ(table::signal_row(GetParam().signal, GetParam().code), GetParam().row);
}

// Built in a function because one row depends on the preprocessor, and a directive among the
// arguments of a macro such as INSTANTIATE_TEST_SUITE_P has undefined behaviour.
std::vector<row_case> row_cases() {
  std::vector<row_case> cases{
      row_case{"segv_maperr", SIGSEGV, SEGV_MAPERR, processor_fault::access_violation},
      row_case{"segv_accerr", SIGSEGV, SEGV_ACCERR, processor_fault::access_violation},
      // The kernel's code of a trap without an address: classified further.
      row_case{"segv_kernel", SIGSEGV, SI_KERNEL, processor_fault::access_violation},
      row_case{"bus_adraln", SIGBUS, BUS_ADRALN, processor_fault::datatype_misalignment},
      row_case{"bus_adrerr", SIGBUS, BUS_ADRERR, processor_fault::other},
      row_case{"fpe_intdiv", SIGFPE, FPE_INTDIV, processor_fault::int_divide_by_zero},
      row_case{"fpe_intovf", SIGFPE, FPE_INTOVF, processor_fault::int_overflow},
      row_case{"fpe_fltdiv", SIGFPE, FPE_FLTDIV, processor_fault::other},
      row_case{"ill_prvopc", SIGILL, ILL_PRVOPC, processor_fault::priv_instruction},
      row_case{"ill_illopc", SIGILL, ILL_ILLOPC, processor_fault::other},
      row_case{"trap_trace", SIGTRAP, TRAP_TRACE, processor_fault::single_step},
      row_case{"trap_brkpt", SIGTRAP, TRAP_BRKPT, processor_fault::other},
      row_case{"xcpu_kernel", SIGXCPU, SI_KERNEL, processor_fault::other},
      // Sent with a system call: never an instruction's fault.
      row_case{"segv_user", SIGSEGV, SI_USER, processor_fault::other},
      row_case{"segv_tkill", SIGSEGV, SI_TKILL, processor_fault::other},
      row_case{"fpe_queue", SIGFPE, SI_QUEUE, processor_fault::other},
      row_case{"abrt_tkill", SIGABRT, SI_TKILL, processor_fault::other},
  };
#ifdef SEGV_BNDERR
  // System headers without this code leave the row out, and the other rows still run.
  cases.push_back({"segv_bnderr", SIGSEGV, SEGV_BNDERR, processor_fault::array_bounds_exceeded});
#endif
  return cases;
}

// ValuesIn copies the rows, so the returned vector may go away afterwards.
INSTANTIATE_TEST_SUITE_P(Cases, SignalRowTest, testing::ValuesIn(row_cases()),
                         [](const testing::TestParamInfo<row_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
