// Fault conversion through POSIX signals on Linux: a handler for a table of
// signals, run on an alternate stack so that it also works when the stack is
// exhausted. It translates a signal into a row of the fault table, with the
// help of the processor's part for what only the saved registers tell, and
// ends the run with the report.
#include <elf.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/fault_context_linux.hpp"
#include "runtime/fault_conversion.hpp"
#include "runtime/fault_table.hpp"
#include "runtime/program.hpp"
#include "runtime/stack_overflow.hpp"
#include "runtime/termination.hpp"

namespace runtime {
namespace {

// The signals the run takes over. Faults are raised by an instruction of
// the program. The others would end the process, and end the run with a
// report instead; a disposition of SIG_IGN that the parent left on one of
// those is kept.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
constexpr int ending_signals[] = {SIGABRT, SIGHUP,    SIGINT,  SIGQUIT, SIGTERM,   SIGUSR1, SIGUSR2,
                                  SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSTKFLT, SIGPWR,  SIGIO};

// A write to a pipe without a reader, or past the file-size limit, then
// fails with EPIPE or EFBIG, which the line output reports as a device error.
constexpr int ignored_signals[] = {SIGPIPE, SIGXFSZ};

// The kernel's signal set and signal action, as rt_sigprocmask and
// rt_sigaction take them. The C library's wrappers are passed by: each
// would be bound at start-up, at a cost larger than the call.
using kernel_sigset = std::uint64_t;

struct kernel_signal_action {
  std::uintptr_t handler;  // the function, SIG_IGN or SIG_DFL
  unsigned long flags;
  linux_fault::signal_return_code restorer;
  kernel_sigset mask;
};

constexpr unsigned long restorer_flag = 0x04000000;  // SA_RESTORER

using linux_fault::kernel_call;

template <typename T>
long address_argument(T* pointer) noexcept {
  return static_cast<long>(reinterpret_cast<std::uintptr_t>(pointer));
}

constexpr kernel_sigset fault_signal_set = [] {
  kernel_sigset set = 0;
  for (const int signal : fault_signals) {
    set |= kernel_sigset{1} << static_cast<unsigned>(signal - 1);
  }
  return set;
}();

// Room on the alternate stack for the report (finalisation, stdio, the
// failure record) beyond the kernel's own signal frame.
constexpr std::size_t report_room = std::size_t{32} * 1024;
alignas(64) unsigned char reserved_stack[64 * 1024];

// An unlimited stack has no bottom to overflow into: an unbounded recursion
// would take all memory before it faulted. The run bounds it to the usual
// default instead.
constexpr rlim_t unlimited_stack_bound = rlim_t{8} * 1024 * 1024;

// The stack's size limit and the frame of run_with_fault_conversion, kept
// at start-up; the stack's extent is worked out from them when a fault
// needs it.
std::uintmax_t stack_limit = RLIM_INFINITY;
std::uintptr_t conversion_frame = 0;

// What the aux vector, which follows the environment on the initial stack,
// tells of the process.
struct aux_values {
  std::uintptr_t page_size = 4096;
  std::size_t signal_frame_size = 0;      // AT_MINSIGSTKSZ, where the kernel gives it
  const char* executable_name = nullptr;  // AT_EXECFN, the highest string on the stack
};

aux_values read_aux_vector(char** environment) noexcept {
  aux_values values;
  if (environment == nullptr) {
    return values;
  }
  char** entry = environment;
  while (*entry != nullptr) {
    ++entry;
  }
  for (const auto* aux = reinterpret_cast<const std::uintptr_t*>(entry + 1); aux[0] != AT_NULL;
       aux += 2) {
    switch (aux[0]) {
      case AT_PAGESZ:
        values.page_size = aux[1];
        break;
#ifdef AT_MINSIGSTKSZ
      case AT_MINSIGSTKSZ:
        values.signal_frame_size = aux[1];
        break;
#endif
      case AT_EXECFN:
        values.executable_name = reinterpret_cast<const char*>(aux[1]);
        break;
      default:
        break;
    }
  }
  return values;
}

// The top of the main stack: the end of the page that holds the executable's
// name, which the kernel puts last; without it, the caller's frame.
std::uintptr_t stack_top(const aux_values& aux, std::uintptr_t frame) noexcept {
  if (aux.executable_name == nullptr) {
    return frame;
  }
  const char* name_end = aux.executable_name;
  while (*name_end != '\0') {
    ++name_end;
  }
  const auto end = reinterpret_cast<std::uintptr_t>(name_end) + 1 + sizeof(void*);
  return (end + aux.page_size - 1) & ~(aux.page_size - 1);
}

// The stack's size limit, an unlimited one bounded first.
std::uintmax_t bounded_stack_limit() noexcept {
  // The kernel's struct rlimit64.
  struct {
    std::uint64_t soft;
    std::uint64_t hard;
  } limit{};
  if (kernel_call(SYS_prlimit64, 0, RLIMIT_STACK, 0, address_argument(&limit)) != 0) {
    return RLIM_INFINITY;
  }
  if (limit.soft == RLIM_INFINITY) {
    limit.soft = unlimited_stack_bound;
    if (kernel_call(SYS_prlimit64, 0, RLIMIT_STACK, address_argument(&limit), 0) != 0) {
      return RLIM_INFINITY;
    }
  }
  return limit.soft;
}

// Whether the 8 bytes around `address` can be read: rt_sigprocmask reads
// the new set before it looks at `how`, and fails with EFAULT where it
// cannot, EINVAL (for the invalid `how`) where it can. No descriptor, no
// memory touched.
bool readable(std::uintptr_t address) noexcept {
  const std::uintptr_t word = address & ~std::uintptr_t{sizeof(kernel_sigset) - 1};
  return kernel_call(SYS_rt_sigprocmask, -1, static_cast<long>(word), 0, sizeof(kernel_sigset)) ==
         -EINVAL;
}

// Copies `size` bytes (at most a page) once both ends have been found
// readable: they lie on at most two pages, each wholly readable or not.
bool read_checked(std::uintptr_t address, void* to, std::size_t size) noexcept {
  const std::uintptr_t last = address + size - 1;
  if (size == 0 || last < address || !readable(address) || !readable(last)) {
    return false;
  }
  std::memcpy(to, reinterpret_cast<const void*>(address), size);
  return true;
}

// The row that the signal and its code give, before any memory or register
// is looked at.
processor_fault coarse_row(int signal, int code) noexcept {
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

// The row of a fault raised by an instruction, from its coarse row and what
// memory and the saved registers tell.
processor_fault classify(int signal, const siginfo_t& info, const ucontext_t& context,
                         processor_fault coarse) noexcept {
  if (signal == SIGSEGV && coarse == processor_fault::access_violation) {
    if (info.si_code == SI_KERNEL) {
      return linux_fault::classify_kernel_trap(context, read_checked);
    }
    const auto address = reinterpret_cast<std::uintptr_t>(info.si_addr);
    const stack_extent main_stack = stack_extent_below(
        stack_top(read_aux_vector(program_command_line().environment), conversion_frame),
        stack_limit);
    if (is_stack_overflow(address, linux_fault::stack_pointer(context), main_stack)) {
      return processor_fault::stack_overflow;
    }
    return classify_access_violation(address, readable);
  }
  if (signal == SIGFPE && coarse == processor_fault::int_divide_by_zero) {
    return linux_fault::classify_divide_error(context, read_checked);
  }
  if (signal == SIGILL && coarse == processor_fault::other) {
    return linux_fault::classify_illegal_instruction(context, read_checked);
  }
  return coarse;
}

bool is_fault_signal(int signal) noexcept {
  return signal > 0 && signal <= 64 &&
         (fault_signal_set & (kernel_sigset{1} << static_cast<unsigned>(signal - 1))) != 0;
}

void on_signal(int signal, siginfo_t* info, void* context) {
  linux_fault::clear_fault_flags();
  const bool by_instruction = is_fault_signal(signal) && info->si_code > 0;
  const processor_fault coarse = coarse_row(signal, info->si_code);
  if (begin_fault_report(coarse, by_instruction) == fault_response::resume) {
    return;
  }
  end_run_after_fault(
      by_instruction ? classify(signal, *info, *static_cast<const ucontext_t*>(context), coarse)
                     : processor_fault::other);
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
      read_aux_vector(program_command_line().environment).signal_frame_size + report_room;
  void* mapped =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (mapped != MAP_FAILED) {
    stack.ss_sp = mapped;
    stack.ss_size = size;
    kernel_call(SYS_sigaltstack, address_argument(&stack), 0);
  }
}

long set_action(int signal, const kernel_signal_action& action,
                kernel_signal_action* previous) noexcept {
  return kernel_call(SYS_rt_sigaction, signal, address_argument(&action),
                     address_argument(previous), sizeof(kernel_sigset));
}

void install_handlers() noexcept {
  const linux_fault::signal_return_code restorer = linux_fault::signal_return();
  const unsigned long restorer_flags = restorer != nullptr ? restorer_flag : 0;
  // SA_NODEFER lets a fault inside the handler reach the handler again,
  // which then ends the process, instead of the kernel killing it.
  // SA_RESTART lets a write of the report that a signal interrupted go on.
  const kernel_signal_action action{
      reinterpret_cast<std::uintptr_t>(&on_signal),
      SA_SIGINFO | SA_ONSTACK | SA_NODEFER | SA_RESTART | restorer_flags, restorer, 0};
  for (const int signal : fault_signals) {
    set_action(signal, action, nullptr);
  }
  for (const int signal : ending_signals) {
    kernel_signal_action previous{};
    if (set_action(signal, action, &previous) == 0 &&
        previous.handler == reinterpret_cast<std::uintptr_t>(SIG_IGN)) {
      set_action(signal, previous, nullptr);
    }
  }
  kernel_signal_action ignore{};
  ignore.handler = reinterpret_cast<std::uintptr_t>(SIG_IGN);
  ignore.flags = restorer_flags;
  ignore.restorer = restorer;
  for (const int signal : ignored_signals) {
    set_action(signal, ignore, nullptr);
  }
}

// The kernel ends a process whose fault signal is blocked when the fault
// happens: the parent's mask must not decide that.
void unblock_fault_signals() noexcept {
  const kernel_sigset faults = fault_signal_set;
  kernel_call(SYS_rt_sigprocmask, SIG_UNBLOCK, address_argument(&faults), 0, sizeof faults);
}

}  // namespace

void run_with_fault_conversion(void (*body)() noexcept) noexcept {
  conversion_frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  stack_limit = bounded_stack_limit();
  install_alternate_stack();
  install_handlers();
  unblock_fault_signals();
  body();
}

}  // namespace runtime
