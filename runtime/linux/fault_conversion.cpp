// Fault conversion through POSIX signals on Linux: a handler for the
// signals of the signal table, run on an alternate stack so that it also
// works when the stack is exhausted. It tells the run's own signals from
// another process's, translates the run's into a row of the fault table,
// with the help of the processor's part for what only the saved registers
// tell, and ends the run with the report.
#include "runtime/fault_conversion.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/types.h>
#include <ucontext.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "runtime/fault_report.hpp"
#include "runtime/fault_table.hpp"
#include "runtime/linux/process_stack.hpp"
#include "runtime/linux/processor_part.hpp"
#include "runtime/linux/readable_memory.hpp"
#include "runtime/linux/report_character.hpp"
#include "runtime/linux/signal_sender.hpp"
#include "runtime/linux/signal_table.hpp"
#include "runtime/linux/stack_bound.hpp"
#include "runtime/process_end.hpp"
#include "runtime/raise.hpp"
#include "runtime/stack_overflow.hpp"
#include "runtime/termination.hpp"

namespace runtime {
namespace {

// The signal calls go straight to the kernel: the C library's wrappers
// would each be bound at start-up, at a cost larger than the call.
using linux_fault::address_argument;
using linux_fault::kernel_call;
using linux_fault::kernel_sigset;
using linux_fault::whole_kernel_sigset;
using linux_fault::readable_memory::read_checked;
using linux_fault::readable_memory::readable;
using linux_fault::signal_table::signal_bit;
using linux_fault::signal_table::signal_row;
using linux_fault::signal_table::taken_over_set;

// Room on the alternate stack for the report (finalisation, stdio, the
// failure record) beyond the kernel's own signal frame.
constexpr std::size_t report_room = std::size_t{32} * 1024;
alignas(64) unsigned char reserved_stack[64 * 1024];

// Kept at start-up: the process's id (the main thread's, which is the
// same, where getpid is refused; -1 where neither can be had), the stack's
// size limit and the frame of run_with_fault_conversion. The stack's
// extent is worked out from them when a fault needs it.
pid_t own_pid = -1;
std::uintmax_t stack_limit = linux_fault::stack_bound::unlimited;
std::uintptr_t conversion_frame = 0;

stack_extent main_stack() noexcept {
  const linux_fault::process_stack::aux_values aux = linux_fault::process_stack::read_aux_values();
  return stack_extent_below(
      linux_fault::process_stack::stack_top(aux.executable_name, aux.page_size, conversion_frame),
      stack_limit);
}

// The row of a fault raised by an instruction, from its coarse row and what
// memory and the saved registers tell.
processor_fault classify(int signal, const siginfo_t& info, const ucontext_t& context,
                         processor_fault coarse) noexcept {
  if (signal == SIGSEGV && coarse == processor_fault::access_violation) {
    if (info.si_code == SI_KERNEL) {
      return linux_fault::classify_kernel_trap(info, context, read_checked);
    }
    const std::uintptr_t address = linux_fault::fault_address(info, context, read_checked);
    if (is_stack_overflow(address, linux_fault::stack_pointer(context), main_stack())) {
      return processor_fault::stack_overflow;
    }
    return classify_access_violation(address, readable);
  }
  if (signal == SIGFPE && coarse == processor_fault::int_divide_by_zero) {
    return linux_fault::classify_divide_error(info, context, read_checked);
  }
  if (signal == SIGILL && coarse == processor_fault::other) {
    return linux_fault::classify_illegal_instruction(info, context, read_checked);
  }
  return coarse;
}

long change_mask(int how, kernel_sigset set) noexcept {
  const whole_kernel_sigset whole{set};
  return kernel_call(SYS_rt_sigprocmask, how, address_argument(whole.data()), 0, sizeof whole);
}

// Ends the run with the report of `row`, as for a fault of its own.
[[noreturn]] void end_with_report(processor_fault row) noexcept {
  begin_fault_report(row);
  end_run_after_fault(row);
}

// The calls that raise a signal on the process again, in the order tried.
// The main thread's id is the process's.
constexpr long ways_to_raise[] = {SYS_tgkill, SYS_tkill, SYS_kill};

// The signal being raised again, and the next way to try. A filter that
// traps a way (SIGSYS) brings the handler back, which goes on with the
// next one.
int raising_signal = 0;
std::size_t next_way = 0;

long raise_by(long call, int signal) noexcept {
  return call == SYS_tgkill ? kernel_call(call, own_pid, own_pid, signal)
                            : kernel_call(call, own_pid, signal);
}

// Raises `raising_signal` by the next way that a filter neither refuses
// nor traps, and unblocks it once it is pending, at its default: that ends
// the process. Where no way is left, or its delivery does not end the
// process, the run ends with a report: never silently.
[[noreturn]] void go_on_raising() noexcept {
  while (own_pid > 0 && next_way < std::size(ways_to_raise)) {
    if (raise_by(ways_to_raise[next_way++], raising_signal) == 0) {
      change_mask(SIG_UNBLOCK, signal_bit(raising_signal));
      break;
    }
  }
  end_with_report(processor_fault::other);
}

// Ends the process as `signal` does by default, which for every signal
// taken over is to end it. The taken-over signals are blocked first, so
// that a burst of them nests no further handler; SIGSYS stays open, so that
// a way of raising that a filter traps comes back to go_on_raising.
[[noreturn]] void end_by_signal(int signal) noexcept {
  change_mask(SIG_BLOCK, taken_over_set & ~signal_bit(SIGSYS));
  linux_fault::set_signal_action(signal, reinterpret_cast<std::uintptr_t>(SIG_DFL), 0, 0);
  raising_signal = signal;
  next_way = 0;
  go_on_raising();
}

// The kernel's si_code of a filter's trap (SYS_SECCOMP), which the C
// library's headers leave out.
constexpr int filter_trap_code = 1;

// Whether `info` is a filter's trap of the way of raising just tried.
bool traps_a_raise(int signal, const siginfo_t& info) noexcept {
  return signal == SIGSYS && info.si_code == filter_trap_code && raising_signal != 0 &&
         next_way > 0 && info.si_syscall == ways_to_raise[next_way - 1];
}

void on_signal(int signal, siginfo_t* info, void* context) {
  linux_fault::clear_fault_flags();
  linux_fault::report_character::settle_interrupted_put(*info,
                                                        *static_cast<const ucontext_t*>(context));
  if (traps_a_raise(signal, *info)) {
    go_on_raising();
  }
  if (linux_fault::signal_sender::sent_by_another_process(info->si_code, info->si_pid, own_pid)) {
    end_by_signal(signal);
  }
  const processor_fault coarse = signal_row(signal, info->si_code);
  begin_fault_report(coarse);
  const bool by_instruction =
      linux_fault::signal_table::is_fault_signal(signal) && info->si_code > 0;
  end_run_after_fault(
      by_instruction ? classify(signal, *info, *static_cast<const ucontext_t*>(context), coarse)
                     : coarse);
}

// The deadline of end_process_after: the process's real-time interval
// timer, whose SIGALRM the kernel sends with a code of its own, so that the
// sender rule counts it the run's. One that another process sends ends the
// process by that signal, as before the deadline.
bool deadline_armed = false;
int deadline_status = 0;

void on_deadline(int signal, siginfo_t* info, void* /*context*/) {
  if (linux_fault::signal_sender::sent_by_another_process(info->si_code, info->si_pid, own_pid)) {
    end_by_signal(signal);
  }
  end_process_now(deadline_status);
}

// Takes each of `set`'s signals that is pending and blocked, with a zero
// timeout, which reads the same in the layout of either width of struct
// timespec; its number and information, or 0 when none is.
int take_pending(kernel_sigset set, siginfo_t& info) noexcept {
  const long zero_timeout[2] = {0, 0};
  const whole_kernel_sigset whole{set};
  const long signal =
      kernel_call(SYS_rt_sigtimedwait, address_argument(whole.data()), address_argument(&info),
                  address_argument(zero_timeout), sizeof whole);
  return signal > 0 ? static_cast<int>(signal) : 0;
}

// A taken-over signal already pending at start (the parent had it
// blocked): taken, still blocked, with its information, and judged by the
// rule for such signals.
void end_for_pending_signal() noexcept {
  siginfo_t info{};
  const int number = take_pending(taken_over_set, info);
  if (number == 0) {
    return;
  }
  if (linux_fault::signal_sender::pending_at_start_is_the_runs(number, info.si_code)) {
    end_with_report(signal_row(number, info.si_code));
  }
  end_by_signal(number);
}

// The static stack, which holds the kernel's signal frame and the report; a
// mapped one where the kernel finds the frame too large for it. Without
// either, the handlers run on the interrupted stack: every fault but an
// overflow is still reported.
void install_alternate_stack() noexcept {
  stack_t stack{};
  stack.ss_sp = reserved_stack;
  stack.ss_size = sizeof reserved_stack;
  if (kernel_call(SYS_sigaltstack, address_argument(&stack), 0) != -ENOMEM) {
    return;
  }
  const std::size_t size =
      linux_fault::process_stack::read_aux_values().signal_frame_size + report_room;
  const long mapped = linux_fault::map_memory(0, size, PROT_READ | PROT_WRITE,
                                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK);
  if (mapped < 0 && mapped > -4096) {
    return;
  }
  stack.ss_sp = reinterpret_cast<void*>(mapped);
  stack.ss_size = size;
  kernel_call(SYS_sigaltstack, address_argument(&stack), 0);
}

// Whether every action could be set. Each handler runs with the failure
// signals blocked, so that none of them nests in another's handler. A fault
// signal is never blocked there: SA_NODEFER lets a fault inside the handler
// reach the handler again, which then ends the process, instead of the
// kernel killing it. No handler returns, so none restarts a system call.
bool install_handlers() noexcept {
  using linux_fault::signal_table::failure_signal_set;
  const auto handler = reinterpret_cast<std::uintptr_t>(&on_signal);
  constexpr unsigned long flags = SA_SIGINFO | SA_ONSTACK;
  const auto ignore = reinterpret_cast<std::uintptr_t>(SIG_IGN);
  bool installed = true;
  for (const int signal : linux_fault::signal_table::fault_signals) {
    installed = linux_fault::set_signal_action(signal, handler, flags | SA_NODEFER,
                                               failure_signal_set) == 0 &&
                installed;
  }
  for (const int signal : linux_fault::signal_table::failure_signals) {
    installed = linux_fault::set_signal_action(signal, handler, flags, failure_signal_set) == 0 &&
                installed;
  }
  for (const int signal : linux_fault::signal_table::ignored_signals) {
    installed = linux_fault::set_signal_action(signal, ignore, 0, 0) == 0 && installed;
  }
  return installed;
}

// The process's id, kept for the handler, which then needs no call a filter
// may refuse to judge or raise a signal again.
pid_t process_id() noexcept {
  long id = kernel_call(SYS_getpid);
  if (id <= 0) {
    id = kernel_call(SYS_gettid);
  }
  return id > 0 ? static_cast<pid_t>(id) : -1;
}

}  // namespace

// The handlers come first, so that they cover every later step: a system
// call of the start-up that a filter refuses with SIGSYS is reported too.
// The kernel ends a process whose fault signal is blocked when it faults:
// the parent's mask must not decide that; a signal it left pending is
// judged before the mask opens.
void run_with_fault_conversion(void (*body)() noexcept) noexcept {
  conversion_frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (!install_handlers()) {
    raise_failure(conversion_not_installed());
  }
  own_pid = process_id();
  end_for_pending_signal();
  change_mask(SIG_UNBLOCK, taken_over_set);
  install_alternate_stack();
  stack_limit = linux_fault::stack_bound::bound_stack(conversion_frame);
  body();
}

// The timer replaces one the parent left running (interval timers survive
// exec), and an alarm already pending is no deadline's: it is taken while
// SIGALRM is blocked, before the handler is set. The timer's value is a
// struct itimerval of the kernel's words: no interval, then the time.
void end_process_after(int seconds, int status) noexcept {
  if (deadline_armed) {
    return;
  }
  deadline_armed = true;
  deadline_status = status;
  const kernel_sigset alarm = signal_bit(SIGALRM);
  change_mask(SIG_BLOCK, alarm);
  const long timer[4] = {0, 0, seconds, 0};
  kernel_call(SYS_setitimer, ITIMER_REAL, address_argument(timer), 0);
  siginfo_t info{};
  take_pending(alarm, info);
  linux_fault::set_signal_action(SIGALRM, reinterpret_cast<std::uintptr_t>(&on_deadline),
                                 SA_SIGINFO | SA_ONSTACK,
                                 linux_fault::signal_table::failure_signal_set);
  change_mask(SIG_UNBLOCK, alarm);
}

}  // namespace runtime
