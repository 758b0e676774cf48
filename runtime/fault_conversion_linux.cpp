// Fault conversion through POSIX signals: a handler for the fault signals,
// run on an alternate stack so that it also works when the stack is
// exhausted, that classifies the fault and ends the run with its report.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "runtime/fault_conversion.hpp"
#include "runtime/fault_table.hpp"
#include "runtime/termination.hpp"

namespace runtime {
namespace {

constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

// Room on the alternate stack for the report (finalisation, stdio, the
// failure record) beyond the kernel's own signal frame.
constexpr std::size_t report_room = std::size_t{32} * 1024;
alignas(64) char reserved_stack[64 * 1024];

// An unlimited stack has no bottom to overflow into: an unbounded recursion
// would take all memory before it faulted. The run bounds it to the usual
// default instead.
constexpr rlim_t unlimited_stack_bound = rlim_t{8} * 1024 * 1024;

// Below the lowest address the stack may grow to, the kernel keeps a guard
// gap (256 pages by default); the entry's frame also lies a little below the
// stack's top, under the arguments and environment.
constexpr std::uintptr_t guard_allowance = std::uintptr_t{2} * 1024 * 1024;

// How far below the interrupted stack pointer a stack access may fault: the
// red zone and a push, with room to spare.
constexpr std::uintptr_t below_stack_pointer = 4096;

// An address on the program entry's frame, near the top of the main stack.
std::uintptr_t stack_top = 0;

volatile sig_atomic_t handling_fault = 0;

// Whether one byte at `address` can be read, asked of the kernel: a write
// from that address into a pipe fails with EFAULT where it cannot.
bool readable(std::uintptr_t address) noexcept {
  int pipe_ends[2];
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    return false;
  }
  const bool ok = write(pipe_ends[1], reinterpret_cast<const void*>(address), 1) == 1;
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  return ok;
}

// A fault in the range the main stack may grow into, or in the guard gap
// below it, close to where the stack pointer stood.
bool is_stack_overflow(std::uintptr_t address, std::uintptr_t stack_pointer) noexcept {
  rlimit limit{};
  if (stack_top == 0 || getrlimit(RLIMIT_STACK, &limit) != 0 ||
      limit.rlim_cur == RLIM_INFINITY) {
    return false;
  }
  const std::uintptr_t reach = limit.rlim_cur + guard_allowance;
  const std::uintptr_t lowest = stack_top > reach ? stack_top - reach : 0;
  return address >= lowest && address <= stack_top &&
         address + below_stack_pointer >= stack_pointer;
}

#if defined(__x86_64__)

// Trap numbers of the exceptions that reach the handler as SIGSEGV with
// si_code SI_KERNEL.
constexpr greg_t overflow_trap = 4;
constexpr greg_t bound_range_trap = 5;
constexpr greg_t general_protection_trap = 13;

// Whether the instruction at `code` may run only in kernel mode, so that
// its general-protection fault is a privileged instruction rather than an
// access to a non-canonical address.
bool is_privileged_instruction(const unsigned char* code) noexcept {
  // Skip operand-size, address-size, segment, lock, repeat and REX prefixes.
  std::size_t at = 0;
  while (at < 15 && (code[at] == 0x66 || code[at] == 0x67 || code[at] == 0x2e ||
                     code[at] == 0x36 || code[at] == 0x3e || code[at] == 0x26 ||
                     code[at] == 0x64 || code[at] == 0x65 || code[at] == 0xf0 ||
                     code[at] == 0xf2 || code[at] == 0xf3 ||
                     (code[at] & 0xf0) == 0x40)) {
    ++at;
  }
  const unsigned char op = code[at];
  switch (op) {
    case 0xf4:  // hlt
    case 0xfa:  // cli
    case 0xfb:  // sti
    case 0x6c: case 0x6d: case 0x6e: case 0x6f:  // ins, outs
    case 0xe4: case 0xe5: case 0xe6: case 0xe7:  // in, out (immediate port)
    case 0xec: case 0xed: case 0xee: case 0xef:  // in, out (port in dx)
      return true;
    case 0x0f:
      switch (code[at + 1]) {
        case 0x01:  // lgdt, lidt, lmsw, invlpg, ...
        case 0x06:  // clts
        case 0x08:  // invd
        case 0x09:  // wbinvd
        case 0x20: case 0x21: case 0x22: case 0x23:  // mov to or from cr, dr
        case 0x30:  // wrmsr
        case 0x32:  // rdmsr
        case 0x35:  // sysexit
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

// A #GP or #OF exception, which carries no fault address.
processor_fault classify_kernel_trap(const ucontext_t& context) noexcept {
  const greg_t* registers = context.uc_mcontext.gregs;
  switch (registers[REG_TRAPNO]) {
    case overflow_trap:
      return processor_fault::int_overflow;
    case bound_range_trap:
      return processor_fault::array_bounds_exceeded;
    case general_protection_trap: {
      const auto* code = reinterpret_cast<const unsigned char*>(registers[REG_RIP]);
      if (is_privileged_instruction(code)) {
        return processor_fault::priv_instruction;
      }
      break;
    }
    default:
      break;
  }
  return classify_access_violation(0, readable);
}

std::uintptr_t stack_pointer_of(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(context.uc_mcontext.gregs[REG_RSP]);
}

// A misaligned access faults only while the alignment-check flag is set, and
// the flag stays set in the handler, where the C library's own misaligned
// accesses would fault again. The stack pointer steps over the red zone
// before the flags are pushed.
void clear_alignment_check() noexcept {
  asm volatile(
      "sub $128, %%rsp\n\t"
      "pushfq\n\t"
      "andq $~0x40000, (%%rsp)\n\t"
      "popfq\n\t"
      "add $128, %%rsp"
      :
      :
      : "memory", "cc");
}

#else

processor_fault classify_kernel_trap(const ucontext_t&) noexcept {
  return processor_fault::other;
}

std::uintptr_t stack_pointer_of(const ucontext_t&) noexcept { return 0; }

void clear_alignment_check() noexcept {}

#endif

processor_fault classify_access(const siginfo_t& info, const ucontext_t& context) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(info.si_addr);
  if (is_stack_overflow(address, stack_pointer_of(context))) {
    return processor_fault::stack_overflow;
  }
  return classify_access_violation(address, readable);
}

processor_fault classify(int signal, const siginfo_t& info,
                         const ucontext_t& context) noexcept {
  // Sent by kill() or raise(), not raised by an instruction of the program.
  if (info.si_code <= 0) {
    return processor_fault::other;
  }
  switch (signal) {
    case SIGSEGV:
      if (info.si_code == SI_KERNEL) {
        return classify_kernel_trap(context);
      }
#ifdef SEGV_BNDERR
      if (info.si_code == SEGV_BNDERR) {
        return processor_fault::array_bounds_exceeded;
      }
#endif
      return classify_access(info, context);
    case SIGBUS:
      return info.si_code == BUS_ADRALN ? processor_fault::datatype_misalignment
                                        : processor_fault::other;
    case SIGFPE:
      if (info.si_code == FPE_INTDIV) {
        return processor_fault::int_divide_by_zero;
      }
      return info.si_code == FPE_INTOVF ? processor_fault::int_overflow
                                        : processor_fault::other;
    case SIGILL:
      return info.si_code == ILL_PRVOPC ? processor_fault::priv_instruction
                                        : processor_fault::other;
    case SIGTRAP:
      return info.si_code == TRAP_TRACE ? processor_fault::single_step
                                        : processor_fault::other;
    default:
      return processor_fault::other;
  }
}

void on_fault(int signal, siginfo_t* info, void* context) {
  clear_alignment_check();
  // A fault while a fault is being reported: the first report is all there is.
  if (handling_fault != 0) {
    _exit(failed_run_status);
  }
  handling_fault = 1;
  end_run_after_fault(
      fault_failure(classify(signal, *info, *static_cast<const ucontext_t*>(context))));
}

void install_alternate_stack() noexcept {
  stack_t stack{};
  stack.ss_size = sizeof reserved_stack;
  stack.ss_sp = reserved_stack;
  const long frame = sysconf(_SC_SIGSTKSZ);
  const std::size_t needed = (frame > 0 ? static_cast<std::size_t>(frame) : 0) + report_room;
  if (needed > sizeof reserved_stack) {
    void* mapped = mmap(nullptr, needed, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapped != MAP_FAILED) {
      stack.ss_sp = mapped;
      stack.ss_size = needed;
    }
  }
  sigaltstack(&stack, nullptr);
}

void bound_unlimited_stack() noexcept {
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY) {
    limit.rlim_cur = unlimited_stack_bound;
    setrlimit(RLIMIT_STACK, &limit);
  }
}

}  // namespace

void install_fault_conversion(fault_conversion_frame& /*frame*/) noexcept {
  stack_top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  bound_unlimited_stack();
  install_alternate_stack();

  struct sigaction action {};
  action.sa_sigaction = on_fault;
  // SA_NODEFER lets a fault inside the handler reach the handler again,
  // which then ends the process, instead of the kernel killing it.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (const int signal : fault_signals) {
    sigaction(signal, &action, nullptr);
  }

  // A write to a pipe without a reader then fails with EPIPE, which the line
  // output reports as a device error.
  signal(SIGPIPE, SIG_IGN);
}

// Signal handlers need nothing on the main thread's stack.
void remove_fault_conversion(fault_conversion_frame& /*frame*/) noexcept {}

}  // namespace runtime
