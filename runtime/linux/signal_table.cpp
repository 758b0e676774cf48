/*
 * Turns a signal number and its si_code into a fault row by comparison alone, keeping no state.
 */
#include "runtime/linux/signal_table.hpp"

namespace runtime::linux_fault::signal_table {

processor_fault signal_row(int signal, int code) noexcept {
  // This must precede the switch: a SIGSEGV sent with kill has code 0 (SI_USER) and would
  // otherwise come out as an access violation.
  if (code <= 0) {
    return processor_fault::other;
  }
  switch (signal) {
    case SIGSEGV:
#ifdef SEGV_BNDERR
      if (code == SEGV_BNDERR) {
        return processor_fault::array_bounds_exceeded;
      }
#endif
      // Every other positive code ends here, SI_KERNEL too.
      return processor_fault::access_violation;
    case SIGBUS:
      return code == BUS_ADRALN ? processor_fault::datatype_misalignment : processor_fault::other;
    case SIGFPE:
      if (code == FPE_INTDIV) {
        return processor_fault::int_divide_by_zero;
      }
      return code == FPE_INTOVF ? processor_fault::int_overflow : processor_fault::other;
    case SIGILL:
      return code == ILL_PRVOPC ? processor_fault::priv_instruction : processor_fault::other;
    case SIGTRAP:
      return code == TRAP_TRACE ? processor_fault::single_step : processor_fault::other;
    default:
      return processor_fault::other;
  }
}

}  // namespace runtime::linux_fault::signal_table
