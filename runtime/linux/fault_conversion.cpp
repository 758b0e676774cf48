// Fault conversion through POSIX signals on Linux: a handler for a table of
// signals, run on an alternate stack so that it also works when the stack is
// exhausted. It translates a signal into a row of the fault table, with the
// help of the processor's part for what only the saved registers tell, and
// ends the run with the report.
#include "runtime/fault_conversion.hpp"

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

#include "runtime/fault_report.hpp"
#include "runtime/fault_table.hpp"
#include "runtime/linux/fault_context.hpp"
#include "runtime/program.hpp"
#include "runtime/raise.hpp"
#include "runtime/stack_overflow.hpp"
#include "runtime/termination.hpp"

namespace runtime {
namespace {

// The signals the run takes over. Faults are raised by an instruction of
// the program; SIGABRT and SIGXCPU by the run's own code (abort) or by the
// kernel for it (the CPU-time limit). Raised by the run, each ends it with a
// report; sent by another process, each ends the process as that signal
// does. Every other signal keeps the disposition the parent left: one that
// only another process sends (SIGINT, SIGTERM, SIGHUP, ...) then ends the
// process as the sender asked, or stays ignored, as nohup needs.
constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
constexpr int failure_signals[] = {SIGABRT, SIGXCPU};

// A write to a pipe without a reader, or past the file-size limit, then
// fails with EPIPE or EFBIG, which the line output reports as a device error.
constexpr int ignored_signals[] = {SIGPIPE, SIGXFSZ};

// The signal calls go straight to the kernel: the C library's wrappers
// would each be bound at start-up, at a cost larger than the call.
using linux_fault::kernel_call;
using linux_fault::kernel_sigset;

template <typename T>
long address_argument(T* pointer) noexcept {
  return static_cast<long>(reinterpret_cast<std::uintptr_t>(pointer));
}

constexpr kernel_sigset signal_bit(int signal) noexcept {
  return kernel_sigset{1} << static_cast<unsigned>(signal - 1);
}

template <std::size_t count>
constexpr kernel_sigset signal_set(const int (&signals)[count]) noexcept {
  kernel_sigset set = 0;
  for (const int signal : signals) {
    set |= signal_bit(signal);
  }
  return set;
}

constexpr kernel_sigset fault_signal_set = signal_set(fault_signals);
constexpr kernel_sigset failure_signal_set = signal_set(failure_signals);
constexpr kernel_sigset taken_over_set = fault_signal_set | failure_signal_set;

// Room on the alternate stack for the report (finalisation, stdio, the
// failure record) beyond the kernel's own signal frame.
constexpr std::size_t report_room = std::size_t{32} * 1024;
alignas(64) unsigned char reserved_stack[64 * 1024];

// An unlimited stack has no bottom to overflow into: an unbounded recursion
// would take all memory before it faulted. The run bounds it to the usual
// default instead.
constexpr std::uint64_t unlimited_stack_bound = std::uint64_t{8} * 1024 * 1024;

// Where the bound cannot be set as the stack's limit, an inaccessible
// mapping below it stops the stack's growth: the kernel lets the stack grow
// up to such a mapping, and a probe of the next page then faults in it. As
// large as the kernel's own gap below a stack.
constexpr std::size_t stack_bound_guard_size = std::size_t{1} << 20;

// The kernel's RLIM64_INFINITY, which prlimit64 takes and gives on every
// processor (the C library's RLIM_INFINITY is 32 bits wide on 32-bit ones).
constexpr std::uint64_t unlimited = ~std::uint64_t{0};

// The stack's size limit and the frame of run_with_fault_conversion, kept
// at start-up; the stack's extent is worked out from them when a fault
// needs it.
std::uintmax_t stack_limit = unlimited;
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

// mmap straight to the kernel: the address, or null.
void* map_pages(std::uintptr_t address, std::size_t size, int protection, int flags) noexcept {
  const long result =
      linux_fault::map_memory(address, size, protection, flags | MAP_PRIVATE | MAP_ANONYMOUS);
  if (result < 0 && result > -4096) {
    return nullptr;
  }
  return reinterpret_cast<void*>(result);
}

// Maps the guard where a stack of unlimited_stack_bound bytes would end. A
// mapping already there stops the stack's growth by itself.
void guard_stack_bound() noexcept {
  const aux_values aux = read_aux_vector(program_command_line().environment);
  const std::uintptr_t top = stack_top(aux, conversion_frame);
  if (top < unlimited_stack_bound + stack_bound_guard_size) {
    return;
  }
  const std::uintptr_t guard_end = (top - unlimited_stack_bound) & ~(aux.page_size - 1);
  const std::uintptr_t guard = guard_end - stack_bound_guard_size;
  void* const mapped =
      map_pages(guard, stack_bound_guard_size, PROT_NONE, MAP_FIXED_NOREPLACE | MAP_NORESERVE);
  // A kernel without MAP_FIXED_NOREPLACE takes the address as a hint only.
  if (mapped != nullptr && reinterpret_cast<std::uintptr_t>(mapped) != guard) {
    kernel_call(SYS_munmap, address_argument(mapped), stack_bound_guard_size);
  }
}

// The stack's size limit, one that bounds nothing (unlimited, or past the
// stack's top) bounded first: by lowering the limit, or where the limit
// cannot be read or lowered, by the guard.
std::uintmax_t bounded_stack_limit() noexcept {
  // The kernel's struct rlimit64.
  struct {
    std::uint64_t soft;
    std::uint64_t hard;
  } limit{};
  if (kernel_call(SYS_prlimit64, 0, RLIMIT_STACK, 0, address_argument(&limit)) == 0) {
    // The run's frame, a little below the stack's top, stands for it: the
    // environment that leads to the top is walked only when a fault needs it.
    if (limit_bounds_stack(conversion_frame, limit.soft)) {
      return limit.soft;
    }
    limit.soft = unlimited_stack_bound;
    if (kernel_call(SYS_prlimit64, 0, RLIMIT_STACK, address_argument(&limit), 0) == 0) {
      return limit.soft;
    }
  }
  guard_stack_bound();
  return unlimited_stack_bound;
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

// Copies the readable bytes from `address`, up to `size`, word by word:
// readability holds for a whole aligned word, which never straddles a page.
std::size_t read_checked(std::uintptr_t address, void* to, std::size_t size) noexcept {
  constexpr std::uintptr_t word = sizeof(kernel_sigset);
  std::size_t count = 0;
  for (std::uintptr_t at = address & ~(word - 1); count < size && readable(at); at += word) {
    // 0 past the top of the address space, where the room is what is left.
    const std::uintptr_t readable_end = at + word;
    const std::uintptr_t room = readable_end - address;
    count = room < size ? static_cast<std::size_t>(room) : size;
    if (readable_end == 0) {
      break;
    }
  }
  std::memcpy(to, reinterpret_cast<const void*>(address), count);
  return count;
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
      return linux_fault::classify_kernel_trap(info, context, read_checked);
    }
    const std::uintptr_t address = linux_fault::fault_address(info, context, read_checked);
    const stack_extent main_stack = stack_extent_below(
        stack_top(read_aux_vector(program_command_line().environment), conversion_frame),
        stack_limit);
    if (is_stack_overflow(address, linux_fault::stack_pointer(context), main_stack)) {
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

bool is_fault_signal(int signal) noexcept {
  return signal > 0 && signal <= 64 && (fault_signal_set & signal_bit(signal)) != 0;
}

long change_mask(int how, kernel_sigset set) noexcept {
  return kernel_call(SYS_rt_sigprocmask, how, address_argument(&set), 0, sizeof set);
}

// Whether another process sent the signal (kill, sigqueue, tgkill): the
// codes that carry a sender, and a sender other than this process. The
// kernel's own codes, and a timer or an I/O completion of the process's,
// are the run's.
bool sent_by_another_process(const siginfo_t& info) noexcept {
  switch (info.si_code) {
    case SI_USER:
    case SI_QUEUE:
    case SI_TKILL:
      return info.si_pid != kernel_call(SYS_getpid);
    default:
      return false;
  }
}

// Ends the process as `signal` does by default, which for every signal
// taken over is to end it. The taken-over signals are blocked first, so
// that a burst of them nests no further handler; this one is unblocked
// once it is pending again, at its default.
[[noreturn]] void end_by_signal(int signal) noexcept {
  change_mask(SIG_BLOCK, taken_over_set);
  linux_fault::set_signal_action(signal, reinterpret_cast<std::uintptr_t>(SIG_DFL), 0, 0);
  kernel_call(SYS_tgkill, kernel_call(SYS_getpid), kernel_call(SYS_gettid), signal);
  change_mask(SIG_UNBLOCK, signal_bit(signal));
  end_process_now(failed_run_status);
}

void on_signal(int signal, siginfo_t* info, void* context) {
  linux_fault::clear_fault_flags();
  if (sent_by_another_process(*info)) {
    end_by_signal(signal);
  }
  const processor_fault coarse = coarse_row(signal, info->si_code);
  begin_fault_report(coarse);
  const bool by_instruction = is_fault_signal(signal) && info->si_code > 0;
  end_run_after_fault(
      by_instruction ? classify(signal, *info, *static_cast<const ucontext_t*>(context), coarse)
                     : coarse);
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
  void* const mapped = map_pages(0, size, PROT_READ | PROT_WRITE, MAP_STACK);
  if (mapped != nullptr) {
    stack.ss_sp = mapped;
    stack.ss_size = size;
    kernel_call(SYS_sigaltstack, address_argument(&stack), 0);
  }
}

// Whether every action could be set. Each handler runs with the failure
// signals blocked, so that none of them nests in another's handler. A fault
// signal is never blocked there: SA_NODEFER lets a fault inside the handler
// reach the handler again, which then ends the process, instead of the
// kernel killing it. SA_RESTART lets a write of the report that a signal
// interrupted go on.
bool install_handlers() noexcept {
  const auto handler = reinterpret_cast<std::uintptr_t>(&on_signal);
  constexpr unsigned long flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  const auto ignore = reinterpret_cast<std::uintptr_t>(SIG_IGN);
  bool installed = true;
  for (const int signal : fault_signals) {
    installed = linux_fault::set_signal_action(signal, handler, flags | SA_NODEFER,
                                               failure_signal_set) == 0 &&
                installed;
  }
  for (const int signal : failure_signals) {
    installed = linux_fault::set_signal_action(signal, handler, flags, failure_signal_set) == 0 &&
                installed;
  }
  for (const int signal : ignored_signals) {
    installed = linux_fault::set_signal_action(signal, ignore, 0, 0) == 0 && installed;
  }
  return installed;
}

}  // namespace

// The handlers come first, so that they cover every later step: a system
// call of the start-up that a filter refuses with SIGSYS is reported too.
// The kernel ends a process whose fault signal is blocked when it faults:
// the parent's mask must not decide that.
void run_with_fault_conversion(void (*body)() noexcept) noexcept {
  conversion_frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (!install_handlers()) {
    raise_failure(check_failure(failure_kind::program_error, "fault conversion not installed"));
  }
  change_mask(SIG_UNBLOCK, taken_over_set);
  install_alternate_stack();
  stack_limit = bounded_stack_limit();
  body();
}

// The exit system call ends the calling thread, and with the only thread
// the process, with its status.
void end_process_now(int status) noexcept {
  for (;;) {
    kernel_call(SYS_exit, status);
  }
}

}  // namespace runtime
