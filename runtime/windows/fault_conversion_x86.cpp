// Fault conversion on 32-bit x86 Windows through a frame-based handler: an
// exception registration record in run_with_fault_conversion's frame,
// linked at the head of the main thread's chain (FS:[0]) while the body
// runs, so the system offers the handler every exception that the thread's
// code raises and that no nearer frame handles (IsBadReadPtr's probe, say,
// stays handled). C++ exceptions do not pass through it: this compiler's
// unwinder is DWARF-2, not SEH.
//
// The records are linked by hand: mingw's __try1 pushes one with inline
// asm, which breaks g++ -O2's stack-relative stores.
//
// After EXCEPTION_STACK_OVERFLOW little stack is left, too little for the
// report. So the handler only copies the exception record on the faulting
// stack, then moves to a reserved static stack and classifies and reports
// there.
#include <windows.h>

#include <cstdint>

#include "runtime/fault_conversion.hpp"
#include "runtime/windows/fault_classification.hpp"

namespace runtime {
namespace {

// EXCEPTION_REGISTRATION_RECORD as the system reads it, with the handler
// declared __cdecl: the system saves its stack pointer around the call, so
// the calling convention of the handler's own declaration is what counts.
struct registration_record {
  registration_record* next;
  EXCEPTION_DISPOSITION(__cdecl* handler)(EXCEPTION_RECORD*, void*, CONTEXT*, void*);
};
static_assert(sizeof(registration_record) == sizeof(EXCEPTION_REGISTRATION_RECORD));

// fs:0x18 holds the thread block's own address; FS:[0], the head of the
// chain, is its first member.
NT_TIB* thread_block() noexcept {
  NT_TIB* tib = nullptr;
  asm volatile("movl %%fs:0x18, %0" : "=r"(tib));
  return tib;
}

registration_record* chain_head() noexcept {
  return reinterpret_cast<registration_record*>(thread_block()->ExceptionList);
}

void set_chain_head(registration_record* record) noexcept {
  thread_block()->ExceptionList = reinterpret_cast<EXCEPTION_REGISTRATION_RECORD*>(record);
}

// A misaligned access faults only with the alignment-check flag set; the
// handler's own code must not fault the same way.
void clear_alignment_check() noexcept {
  asm volatile(
      "pushfl\n\t"
      "andl $~0x40000, (%%esp)\n\t"
      "popfl"
      :
      :
      : "memory", "cc");
}

EXCEPTION_DISPOSITION __cdecl on_exception(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                           void* dispatcher_context);

// The first frame on the reserved stack. The system dispatches an exception
// only through records within the thread's stack bounds, which now enclose
// the reserved stack alone: this frame's record is the one a fault of the
// report reaches, and the gate then ends the run with status 1.
[[noreturn]] void report_with_record() noexcept {
  // The last record of the chain: its `next` is all ones.
  registration_record record{reinterpret_cast<registration_record*>(~std::uintptr_t{0}),
                             on_exception};
  set_chain_head(&record);
  windows_fault::report_kept_fault();
}

[[noreturn]] void report_on_reserved_stack() noexcept {
  unsigned char* const top = windows_fault::enter_reserved_stack(*thread_block());
  void (*const target)() noexcept = report_with_record;
  // The top is 16-byte aligned, as the stack is before a call.
  asm volatile(
      "movl %0, %%esp\n\t"
      "call *%1\n\t"
      "ud2"
      :
      : "r"(top), "r"(target)
      : "memory");
  __builtin_unreachable();
}

EXCEPTION_DISPOSITION __cdecl on_exception(EXCEPTION_RECORD* record, void* /*frame*/,
                                           CONTEXT* /*context*/, void* /*dispatcher_context*/) {
  clear_alignment_check();
  // An unwind that passes through the frame (ExitThread's, say) has nothing
  // to report.
  if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0) {
    return ExceptionContinueSearch;
  }
  if (!windows_fault::take(*record)) {
    return ExceptionContinueSearch;
  }
  report_on_reserved_stack();
}

}  // namespace

// A write to a pipe without a reader simply fails on Windows; there is no
// signal to turn off.
void run_with_fault_conversion(void (*body)() noexcept) noexcept {
  // The system takes a record only from the thread's stack, this frame; one
  // in static storage is passed over, and the fault ends the process
  // unreported.
  registration_record record{chain_head(), on_exception};
  set_chain_head(&record);
  body();
  // After a complete run the record is the head again: every frame that
  // linked one after it has returned.
  if (chain_head() == &record) {
    set_chain_head(record.next);
  }
}

}  // namespace runtime
