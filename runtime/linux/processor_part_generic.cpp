// The part of the fault conversion on Linux for a processor that has no
// part of its own: it reads nothing of the saved registers and decodes no
// instruction, and it reaches the kernel through the C library (syscall,
// sigaction, mmap, write), whose calls know the processor's ways into the
// kernel and its structures. Its rows are those that the signal and its
// si_code give, and a stack overflow told by the fault address and the
// stack's extent; a part of the processor's own gives the rest
// (doc/platforms.md).
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "runtime/linux/processor_part.hpp"
#include "runtime/linux/signal_table.hpp"
#include "runtime/stack_overflow.hpp"

namespace runtime::linux_fault {
namespace {

// The C library's result of a call that gives -1 and errno on failure, as
// kernel_call gives it: the negated error number; errno stays as it was.
long negated_error(long result, int saved_errno) noexcept {
  const long error = errno;
  errno = saved_errno;
  return result == -1 ? -error : result;
}

// The C library's sigaction, which lays out the kernel's struct for the
// processor. Its mask holds the first 64 signals of `mask`; those that the
// C library keeps for itself it leaves out of any mask, as the kernel would
// of SIGKILL and SIGSTOP.
long set_action_through_c_library(int signal, std::uintptr_t handler, unsigned long flags,
                                  kernel_sigset mask) noexcept {
  struct sigaction action {};
  action.sa_sigaction = reinterpret_cast<void (*)(int, siginfo_t*, void*)>(handler);
  action.sa_flags = static_cast<int>(flags);
  sigemptyset(&action.sa_mask);
  for (int blocked = 1; blocked <= static_cast<int>(sizeof mask * CHAR_BIT); ++blocked) {
    if ((mask & signal_table::signal_bit(blocked)) != 0) {
      sigaddset(&action.sa_mask, blocked);
    }
  }
  const int saved_errno = errno;
  return negated_error(sigaction(signal, &action, nullptr), saved_errno);
}

}  // namespace

long kernel_call(long number, long first, long second, long third, long fourth, long fifth,
                 long sixth) noexcept {
  const int saved_errno = errno;
  return negated_error(syscall(number, first, second, third, fourth, fifth, sixth), saved_errno);
}

// The layout is the C library's business here: set_action goes through its
// sigaction. si_addr is taken as the whole address, and a SIGFPE of an
// integer division as a zero divisor's.
constexpr processor_part this_part{
    .signal_action = {.restorer_field = true, .restorer = nullptr},
    .set_action = set_action_through_c_library,
};

long map_memory(std::uintptr_t address, std::size_t size, int protection, int flags) noexcept {
  const int saved_errno = errno;
  void* const mapped =
      mmap(reinterpret_cast<void*>(address), size, protection, flags, -1, 0);  // NOLINT
  return negated_error(
      mapped == MAP_FAILED ? -1 : static_cast<long>(reinterpret_cast<std::uintptr_t>(mapped)),
      saved_errno);
}

// No processor flag is known to linger.
void clear_fault_flags() noexcept {}

// The saved registers' layout is the processor's: none is read. The stack
// overflow is told by the fault address alone (runtime/stack_overflow.hpp).
std::uintptr_t stack_pointer(const ucontext_t& /*context*/) noexcept {
  return unknown_stack_pointer;
}

// Never inside the report's write (below), which has no instructions of its
// own to lie between.
std::uintptr_t instruction_pointer(const ucontext_t& /*context*/) noexcept { return 0; }

long system_call_result(const ucontext_t& /*context*/) noexcept { return 0; }

// The report's byte through the C library's write, whose return address is
// not known here: instead of settling a count that a signal interrupted
// between the call and its store, no signal that reports may come between
// them. The failure signals (SIGABRT, SIGXCPU) wait, blocked, until the
// count is stored, as for a replaced stream (runtime/linux/report_character.cpp);
// a fault signal comes only from an instruction's fault, which neither the
// call's return nor the store makes. The range of interrupted puts is
// empty.
extern "C" long runtime_linux_report_byte(const char* byte, std::atomic<std::size_t>* count,
                                          std::size_t next) noexcept {
  kernel_sigset set = signal_table::failure_signal_set;
  kernel_sigset before = 0;
  const bool held = kernel_call(SYS_rt_sigprocmask, SIG_BLOCK, address_argument(&set),
                                address_argument(&before), sizeof set) == 0;
  const long result = kernel_call(SYS_write, STDERR_FILENO, address_argument(byte), 1);
  if (result == 1) {
    count->store(next);
  }
  if (held) {
    kernel_call(SYS_rt_sigprocmask, SIG_SETMASK, address_argument(&before), 0, sizeof before);
  }
  return result;
}
extern "C" const char runtime_linux_report_byte_returned[1] = {};
extern "C" const char runtime_linux_report_byte_committed[1]
    __attribute__((alias("runtime_linux_report_byte_returned")));

}  // namespace runtime::linux_fault
