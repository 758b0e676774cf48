// The probe's pages and its own faults on Windows.
#include <windows.h>
// After windows.h, which it needs.
#include <dbghelp.h>
#include <io.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "runtime/check_failure.hpp"
#include "runtime/raise.hpp"
#include "runtime/termination.hpp"
#include "runtime/text_output.hpp"
#include "tests/probe/probe_faults.hpp"

namespace probe::platform {
namespace {

[[noreturn]] void fail(std::string_view what) {
  runtime::raise_failure(runtime::check_failure(runtime::failure_kind::program_error, what));
}

DWORD protection(page_access access) {
  switch (access) {
    case page_access::none:
      return PAGE_NOACCESS;
    case page_access::read:
      return PAGE_READONLY;
    case page_access::read_write:
      break;
  }
  return PAGE_READWRITE;
}

// An access violation that a handler of a system library takes: the run
// goes on, and then ends as a complete one does (a return would make
// raise_fault report an unknown name).
[[noreturn]] void handled_access_violation() {
  const BOOL bad = IsBadReadPtr(reinterpret_cast<const void*>(16), 1);
  char line[40] = "IsBadReadPtr returned ";
  const std::size_t prefix = std::string_view(line).size();
  const auto end = std::to_chars(line + prefix, line + sizeof line, bad).ptr;
  runtime::put_line(std::string_view(line, static_cast<std::size_t>(end - line)));
  runtime::finalize_runtime();
  std::exit(runtime::complete_run_status);
}

// A read of a guard page: STATUS_GUARD_PAGE_VIOLATION, a code of warning
// severity that no handler takes.
void read_guard_page() {
  const auto page = static_cast<std::size_t>(page_size());
  void* bytes = VirtualAlloc(nullptr, page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (bytes == nullptr) fail("VirtualAlloc failed");
  DWORD old = 0;
  if (!VirtualProtect(bytes, page, PAGE_READWRITE | PAGE_GUARD, &old)) {
    fail("VirtualProtect failed");
  }
  static_cast<void>(*static_cast<volatile const char*>(bytes));
}

// Makes the C library's stderr fault on its next character: putc stores
// into the buffer while the count leaves room, whatever the flags say, and
// the buffer lies at address 16. _IOWRT without a buffer flag, so that the
// flush at exit leaves the buffer alone (putc has moved the position past
// the byte it could not store).
void break_standard_error() {
  FILE* const err = stderr;
  err->_base = reinterpret_cast<char*>(16);
  err->_ptr = err->_base;
  err->_cnt = 4096;
  err->_flag = _IOWRT;
}

volatile bool keep_recursing = true;

// Address 0, which the compiler cannot see is null.
volatile std::uintptr_t null_address = 0;

// A stack overflow that a frame inside the run handles: its handler stops
// the recursion and has the faulting access tried again, which the
// overflow's committed guard page now lets through. On x86-64 the run's
// vectored handler takes every overflow before any frame sees it, so the
// frame is passed over there and the run ends with the overflow's report.
volatile bool recursing_until_handled = true;

__attribute__((noinline)) int recurse_until_handled(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return recursing_until_handled ? recurse_until_handled(depth + 1) + frame[0] : 0;
}

extern "C" EXCEPTION_DISPOSITION __cdecl probe_on_overflow(EXCEPTION_RECORD* record, void*,
                                                           CONTEXT*, void*) {
  if (record->ExceptionCode != EXCEPTION_STACK_OVERFLOW ||
      (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) {
    return ExceptionContinueSearch;
  }
  recursing_until_handled = false;
  return ExceptionContinueExecution;
}

void recurse_in_handling_frame() { static_cast<void>(recurse_until_handled(0)); }

#if defined(__x86_64__)
// A frame with probe_on_overflow in its unwind data (g++ gives a C++
// function no handler of its own).
extern "C" void probe_call_in_overflow_frame(void (*body)());
asm(R"(
	.text
	.globl	probe_call_in_overflow_frame
	.def	probe_call_in_overflow_frame; .scl 2; .type 32; .endef
	.seh_proc	probe_call_in_overflow_frame
probe_call_in_overflow_frame:
	subq	$40, %rsp
	.seh_stackalloc	40
	.seh_endprologue
	.seh_handler	probe_on_overflow, @except
	call	*%rcx
	nop
	addq	$40, %rsp
	ret
	.seh_endproc
)");
#else
// A registration record in this frame, at the head of the chain; written
// through a volatile thread block, since the compiler, which sees what
// `body` does, would otherwise drop the link and the unlink as a pair.
__attribute__((noinline)) void probe_call_in_overflow_frame(void (*body)()) {
  volatile NT_TIB* tib = nullptr;
  asm volatile("movl %%fs:0x18, %0" : "=r"(tib));
  void* volatile record[2] = {tib->ExceptionList, reinterpret_cast<void*>(probe_on_overflow)};
  tib->ExceptionList = reinterpret_cast<EXCEPTION_REGISTRATION_RECORD*>(const_cast<void**>(record));
  body();
  tib->ExceptionList = static_cast<EXCEPTION_REGISTRATION_RECORD*>(record[0]);
}
#endif

[[noreturn]] void overflow_handled_by_frame() {
  probe_call_in_overflow_frame(recurse_in_handling_frame);
  runtime::put_line("overflow handled by a frame");
  runtime::finalize_runtime();
  std::exit(runtime::complete_run_status);
}

NT_TIB* current_thread_block() {
  NT_TIB* tib = nullptr;
#if defined(__x86_64__)
  asm volatile("movq %%gs:0x30, %0" : "=r"(tib));
#else
  asm volatile("movl %%fs:0x18, %0" : "=r"(tib));
#endif
  return tib;
}

// A check made from inside the report of a fault, on the reserved stack: a
// vectored handler, which every dispatch calls first, runs the check at the
// first exception raised there (the report's probe of memory, for a fault
// at address 0, or a fault of the report's first character) and writes its
// verdict. The report is told by the handler's own frame lying outside the
// stack the probe started on.
std::string_view (*check_in_report)() = nullptr;
std::uintptr_t starting_stack_low = 0;
std::uintptr_t starting_stack_high = 0;
volatile bool report_checked = false;

// The address the overrun check writes to, while it writes.
volatile char* volatile overrun_address = nullptr;

bool is_fault_at(const EXCEPTION_RECORD& record, const volatile char* address) {
  return record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2 &&
         record.ExceptionInformation[1] == reinterpret_cast<ULONG_PTR>(address);
}

// The region of pages with the same state and protection that holds
// `address`.
MEMORY_BASIC_INFORMATION region_of(const void* address) {
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(address, &region, sizeof region) == 0) fail("VirtualQuery failed");
  return region;
}

bool on_starting_stack(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  return at >= starting_stack_low && at < starting_stack_high;
}

LONG CALLBACK run_check_in_report(EXCEPTION_POINTERS* exception) {
  if (overrun_address != nullptr && is_fault_at(*exception->ExceptionRecord, overrun_address)) {
    // The run's handler then ends the run as for any fault of its report.
    overrun_address = nullptr;
    runtime::put_line("an overrun of the reserved stack faults");
  } else if (!report_checked && !on_starting_stack(__builtin_frame_address(0))) {
    report_checked = true;
    runtime::put_line(check_in_report());
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

void check_during_report(std::string_view (*check)()) {
  check_in_report = check;
  starting_stack_low =
      reinterpret_cast<std::uintptr_t>(region_of(__builtin_frame_address(0)).AllocationBase);
  starting_stack_high = reinterpret_cast<std::uintptr_t>(current_thread_block()->StackBase);
  if (AddVectoredExceptionHandler(1, run_check_in_report) == nullptr) {
    fail("AddVectoredExceptionHandler");
  }
}

// An overrun of the reserved stack: a write to the byte below its lowest
// one, the first byte that a push past its end would reach. The reserved
// stack is the run of committed accessible pages that holds this frame
// (Wine splits it into regions, the pages written and the ones not yet),
// and an inaccessible committed page lies below it.
std::string_view overrun_verdict() {
  const char* below = static_cast<const char*>(__builtin_frame_address(0));
  for (;;) {
    const MEMORY_BASIC_INFORMATION region = region_of(below);
    if (region.State != MEM_COMMIT) return "no inaccessible page below the reserved stack";
    if (region.Protect == PAGE_NOACCESS) break;
    below = static_cast<const char*>(region.BaseAddress) - 1;
  }
  overrun_address = const_cast<char*>(below);
  *overrun_address = 0;
  overrun_address = nullptr;
  return "an overrun of the reserved stack went unnoticed";
}

// The report of a fault without a probe of memory (an exception code of
// the system's), whose first character faults.
void overrun_in_report() {
  check_during_report(overrun_verdict);
  break_standard_error();
  RaiseException(0xC0000420, 0, 0, nullptr);
}

// Backtraces from inside the report, as a debugger, Windows Error
// Reporting or the program itself (RtlCaptureStackBackTrace) takes them:
// across the switch to the reserved stack and the exception's delivery,
// to the function whose fault is reported. Both ways to the report are
// walked: a read of address 0, and a stack overflow, whose report's first
// character faults (on x86-64 the one reaches the report through a frame's
// handler, the other through the vectored handler).
//
// The faulting function keeps the return address in its frame: a walk
// that reaches that frame lists it (for the overflow, the return address
// of the deepest call that got so far, into the function itself).
const void* volatile faulting_return_address = nullptr;

// The value read is stored in the frame, so that the frame is still there
// when the read faults (a 32-bit epilogue may otherwise pop the frame
// pointer before the read: a walk by frame pointers from the fault then
// begins at the caller).
__attribute__((noinline)) void read_null_for_backtrace() {
  faulting_return_address = __builtin_return_address(0);
  volatile int value = *reinterpret_cast<volatile const int*>(null_address);
  static_cast<void>(value);
}

__attribute__((noinline)) int recurse_for_backtrace(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  faulting_return_address = __builtin_return_address(0);
  return keep_recursing ? recurse_for_backtrace(depth + 1) + frame[0] : 0;
}

constexpr std::string_view reaches_faulting_function =
    "the backtrace reaches the faulting function";

// The walk of the system's that stops where a frame leaves the thread's
// recorded stack bounds.
std::string_view captured_backtrace_verdict() {
  void* addresses[1024];
  const USHORT count = RtlCaptureStackBackTrace(0, 1024, addresses, nullptr);
  for (USHORT at = 0; at < count; ++at) {
    if (addresses[at] == faulting_return_address) return reaches_faulting_function;
  }
  return "the backtrace stops before the faulting function";
}

#if defined(__x86_64__)
DWORD64 faulting_function = 0;

// Frame by frame from the unwind data of each function, as a debugger or
// Windows Error Reporting walks.
std::string_view unwound_backtrace_verdict() {
  CONTEXT context{};
  RtlCaptureContext(&context);
  for (int frame = 0; frame < 256 && context.Rip != 0; ++frame) {
    DWORD64 image_base = 0;
    RUNTIME_FUNCTION* const function = RtlLookupFunctionEntry(context.Rip, &image_base, nullptr);
    if (function == nullptr) {
      // A function without unwind data has its return address at the stack
      // pointer.
      context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
      context.Rsp += 8;
      continue;
    }
    if (image_base + function->BeginAddress == faulting_function) {
      return reaches_faulting_function;
    }
    void* handler_data = nullptr;
    DWORD64 establisher_frame = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, context.Rip, function, &context, &handler_data,
                     &establisher_frame, nullptr);
  }
  return context.Rip == 0 ? "the backtrace ends at address 0" : "the backtrace has no end";
}
#else
// Frame by frame through the frame pointers, as a debugger walks 32-bit
// code: each frame holds the caller's frame pointer and then the return
// address. Followed while the frame lies in readable memory, wherever that
// is: on either stack, inside the thread's recorded bounds or not.
bool readable_frame(const void* const* frame) {
  if (reinterpret_cast<std::uintptr_t>(frame) % alignof(void*) != 0) return false;
  const MEMORY_BASIC_INFORMATION region = region_of(frame);
  constexpr DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                             PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  return region.State == MEM_COMMIT && (region.Protect & readable) != 0 &&
         (region.Protect & PAGE_GUARD) == 0 &&
         static_cast<const char*>(region.BaseAddress) + region.RegionSize >=
             reinterpret_cast<const char*>(frame + 2);
}

std::string_view frame_chain_verdict() {
  auto frame = static_cast<const void* const*>(__builtin_frame_address(0));
  for (int count = 0; count < 1024 && frame != nullptr && readable_frame(frame); ++count) {
    if (frame[1] == faulting_return_address) return reaches_faulting_function;
    frame = static_cast<const void* const*>(frame[0]);
  }
  return "the backtrace stops before the faulting function";
}
#endif

// StackWalk64 of the debugging library, as a debugger or a crash reporter
// calls it: from the unwind data on x86-64, by the frame pointers on 32-bit
// x86. Its symbol handler is set up before the fault.
std::string_view stack_walk_verdict() {
  CONTEXT context{};
  RtlCaptureContext(&context);
  STACKFRAME64 frame{};
#if defined(__x86_64__)
  constexpr DWORD machine = IMAGE_FILE_MACHINE_AMD64;
  frame.AddrPC.Offset = context.Rip;
  frame.AddrFrame.Offset = context.Rbp;
  frame.AddrStack.Offset = context.Rsp;
#else
  constexpr DWORD machine = IMAGE_FILE_MACHINE_I386;
  frame.AddrPC.Offset = context.Eip;
  frame.AddrFrame.Offset = context.Ebp;
  frame.AddrStack.Offset = context.Esp;
#endif
  frame.AddrPC.Mode = AddrModeFlat;
  frame.AddrFrame.Mode = AddrModeFlat;
  frame.AddrStack.Mode = AddrModeFlat;
  const auto wanted = reinterpret_cast<DWORD64>(faulting_return_address);
  for (int count = 0; count < 1024; ++count) {
    if (!StackWalk64(machine, GetCurrentProcess(), GetCurrentThread(), &frame, &context, nullptr,
                     SymFunctionTableAccess64, SymGetModuleBase64, nullptr)) {
      break;
    }
    if (frame.AddrPC.Offset == wanted) return reaches_faulting_function;
  }
  return "the backtrace stops before the faulting function";
}

struct backtrace_walk {
  std::string_view name;
  std::string_view (*verdict)();
};

constexpr backtrace_walk backtrace_walks[] = {
    {"captured", captured_backtrace_verdict},
    {"stack-walk", stack_walk_verdict},
#if defined(__x86_64__)
    {"unwound", unwound_backtrace_verdict},
#else
    {"frame-chain", frame_chain_verdict},
#endif
};

// "WALK-backtrace-in-report" and "WALK-backtrace-in-overflow-report": the
// fault, after which the report ends the run; any other name returns.
void backtrace_in_report(std::string_view name) {
  for (const backtrace_walk& walk : backtrace_walks) {
    if (name.substr(0, walk.name.size()) != walk.name) continue;
    const std::string_view report = name.substr(walk.name.size());
    if (walk.verdict == stack_walk_verdict && !SymInitialize(GetCurrentProcess(), nullptr, TRUE)) {
      fail("SymInitialize failed");
    }
    if (report == "-backtrace-in-report") {
#if defined(__x86_64__)
      faulting_function = reinterpret_cast<DWORD64>(&read_null_for_backtrace);
#endif
      check_during_report(walk.verdict);
      read_null_for_backtrace();
    } else if (report == "-backtrace-in-overflow-report") {
#if defined(__x86_64__)
      faulting_function = reinterpret_cast<DWORD64>(&recurse_for_backtrace);
#endif
      check_during_report(walk.verdict);
      break_standard_error();
      static_cast<void>(recurse_for_backtrace(0));
    }
  }
}

#if !defined(__x86_64__)
// The exception chain as the dispatcher walks it while the report is made
// on the reserved stack, checked by SEHOP's rules, which Windows can
// enforce and Wine does not: every record within the thread's stack bounds
// and 4-byte aligned, each above the one before, the last one's handler
// the system's final handler (that of the chain's last record at the
// probe's start).
struct chain_record {
  chain_record* next;
  void* handler;
};
chain_record* const chain_end = reinterpret_cast<chain_record*>(~std::uintptr_t{0});

void* final_handler = nullptr;

void* last_handler_of_chain() {
  for (auto* record =
           static_cast<chain_record*>(static_cast<void*>(current_thread_block()->ExceptionList));
       record != chain_end; record = record->next) {
    if (record->next == chain_end) return record->handler;
  }
  return nullptr;
}

std::string_view chain_verdict() {
  const NT_TIB& tib = *current_thread_block();
  const auto low = reinterpret_cast<std::uintptr_t>(tib.StackLimit);
  const auto high = reinterpret_cast<std::uintptr_t>(tib.StackBase);
  std::uintptr_t previous = 0;
  auto* record = static_cast<chain_record*>(static_cast<void*>(tib.ExceptionList));
  for (int count = 0; count < 64 && record != chain_end; ++count, record = record->next) {
    const auto address = reinterpret_cast<std::uintptr_t>(record);
    if (address < low || address > high - sizeof *record) return "a record outside the stack";
    if (address % 4 != 0) return "a misaligned record";
    if (address <= previous) return "a record below the one before";
    if (record->next == chain_end) {
      return record->handler == final_handler ? "exception chain valid"
                                              : "the last record is not the final handler's";
    }
    previous = address;
  }
  return "no last record";
}

void check_chain_in_report() {
  final_handler = last_handler_of_chain();
  check_during_report(chain_verdict);
  static_cast<void>(*reinterpret_cast<volatile const int*>(null_address));
}
#endif

// The error mode as the probe's static constructors find it, before main:
// the flags that keep the error dialogs away.
UINT dialog_flags(UINT mode) {
  return mode & (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}
const UINT dialog_flags_in_constructors = dialog_flags(GetErrorMode());

__attribute__((noinline)) int recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  return keep_recursing ? recurse(depth + 1) + frame[0] : 0;
}

}  // namespace

std::uintptr_t page_size() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwPageSize;
}

std::uintptr_t two_pages(page_access first, page_access second) {
  const auto page = static_cast<std::size_t>(page_size());
  void* pages = VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (pages == nullptr) fail("VirtualAlloc failed");
  auto* bytes = static_cast<char*>(pages);
  DWORD old = 0;
  VirtualProtect(bytes, page, protection(first), &old);
  VirtualProtect(bytes + page, page, protection(second), &old);
  return reinterpret_cast<std::uintptr_t>(pages);
}

void raise_platform_fault(std::string_view name) {
  if (name == "raise-exception") {
    // An error code of the system's that the fault table has no row for.
    RaiseException(0xC0000420, 0, 0, nullptr);
  } else if (name == "noncontinuable") {
    RaiseException(EXCEPTION_NONCONTINUABLE_EXCEPTION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  } else if (name == "is-bad-read-ptr") {
    handled_access_violation();
  } else if (name == "guard-page") {
    read_guard_page();
  } else if (name == "fault-in-report") {
    break_standard_error();
    fail("reported by a fault");
  } else if (name == "fault-in-fault-report") {
    // The report of the fault is made on the reserved stack.
    break_standard_error();
    static_cast<void>(*static_cast<volatile const int*>(nullptr));
  } else if (name == "fault-in-overflow-report") {
    break_standard_error();
    static_cast<void>(recurse(0));
  } else if (name == "overflow-handled-by-frame") {
    overflow_handled_by_frame();
  } else if (name == "overrun-in-report") {
    overrun_in_report();
#if !defined(__x86_64__)
  } else if (name == "chain-in-report") {
    check_chain_in_report();
#endif
  } else {
    backtrace_in_report(name);
  }
}

// The state the run leaves the thread and the process in: the stack
// guarantee (set to 0 it tells the current one) and the error mode, also as
// the static constructors found it.
// Fills the pipe of `handle` from a thread of its own, whose write blocks
// once the pipe is full and stays blocked: nothing reads the pipe.
DWORD WINAPI fill_pipe(void* handle) {
  static char block[1 << 20];
  DWORD written = 0;
  WriteFile(handle, block, sizeof block, &written, nullptr);
  return 0;
}

// Standard error becomes a pipe that nobody reads, full, and the probe
// raises a failure: its report's first write blocks for ever, and only the
// run's deadline ends the process.
[[noreturn]] void report_to_full_pipe() {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (CreatePipe(&read_end, &write_end, nullptr, 4096) == 0) fail("CreatePipe failed");
  const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(write_end), 0);
  if (descriptor < 0 || _dup2(descriptor, 2) != 0) fail("_dup2 failed");
  if (CreateThread(nullptr, 0, fill_pipe, write_end, 0, nullptr) == nullptr) {
    fail("CreateThread failed");
  }
  Sleep(500);
  runtime::raise_failure(runtime::check_failure(runtime::failure_kind::program_error, "not read"));
}

bool run_platform_probe(std::string_view what, std::string_view /*first*/,
                        std::string_view /*second*/, std::string_view /*third*/) {
  unsigned long value = 0;
  if (what == "stack-guarantee") {
    ULONG size = 0;
    if (!SetThreadStackGuarantee(&size)) fail("SetThreadStackGuarantee failed");
    value = size;
  } else if (what == "error-mode") {
    value = dialog_flags(GetErrorMode());
  } else if (what == "error-mode-in-constructors") {
    value = dialog_flags_in_constructors;
  } else if (what == "report-to-full-pipe") {
    report_to_full_pipe();
  } else {
    return false;
  }
  char line[24];
  const auto end = std::to_chars(line, line + sizeof line, value).ptr;
  runtime::put_line(std::string_view(line, static_cast<std::size_t>(end - line)));
  return true;
}

}  // namespace probe::platform
