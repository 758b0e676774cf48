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
// there, under a chain of records that is valid by the rules of SEHOP
// (structured exception handler overwrite protection), which Windows can
// enforce on every dispatch: every record within the thread's stack bounds
// and 4-byte aligned, each above the one before, the last one the system's
// final handler.
#include <windows.h>

#include <cstdint>

#include "runtime/fault_conversion.hpp"
#include "runtime/raise.hpp"
#include "runtime/windows/processor_part.hpp"

namespace runtime {
namespace {

using frame_handler = EXCEPTION_DISPOSITION(__cdecl*)(EXCEPTION_RECORD*, void*, CONTEXT*, void*);

// EXCEPTION_REGISTRATION_RECORD as the system reads it, with the handler
// declared __cdecl: the system saves its stack pointer around the call, so
// the calling convention of the handler's own declaration is what counts.
struct registration_record {
  registration_record* next;
  frame_handler handler;
};
static_assert(sizeof(registration_record) == sizeof(EXCEPTION_REGISTRATION_RECORD));

// The `next` of a chain's last record.
registration_record* const chain_end = reinterpret_cast<registration_record*>(~std::uintptr_t{0});

// The handler of the last record of the thread's chain, the system's final
// one, found when the conversion is installed; null when the chain had
// none.
frame_handler final_handler = nullptr;

// The chain's head is the thread block's first member, FS:[0].
registration_record* chain_head() noexcept {
  return reinterpret_cast<registration_record*>(windows_fault::thread_block().ExceptionList);
}

void set_chain_head(registration_record* record) noexcept {
  windows_fault::thread_block().ExceptionList =
      reinterpret_cast<EXCEPTION_REGISTRATION_RECORD*>(record);
}

// The handler of the chain's last record, walked within the thread's stack
// bounds; null for a chain that leaves them before it ends.
frame_handler last_handler() noexcept {
  const NT_TIB& tib = windows_fault::thread_block();
  const auto low = reinterpret_cast<std::uintptr_t>(tib.StackLimit);
  const auto high = reinterpret_cast<std::uintptr_t>(tib.StackBase);
  for (registration_record* record = chain_head(); record != chain_end; record = record->next) {
    const auto address = reinterpret_cast<std::uintptr_t>(record);
    if (address < low || address > high - sizeof *record) {
      return nullptr;
    }
    if (record->next == chain_end) {
      return record->handler;
    }
  }
  return nullptr;
}

EXCEPTION_DISPOSITION __cdecl on_exception(EXCEPTION_RECORD* record, void* frame, CONTEXT* context,
                                           void* dispatcher_context);

// The first frame on the reserved stack. Its records are the chain that a
// fault of the report goes through, the handler's record and then a copy
// of the system's final one, above it, so that every record lies above the
// one before, as SEHOP asks (the faulting stack's records may lie below
// the reserved stack); the handler then ends the run with status 1
// (begin_fault_report).
[[noreturn]] void report_with_record() noexcept {
  registration_record records[2] = {{&records[1], on_exception}, {chain_end, final_handler}};
  if (final_handler == nullptr) {
    records[0].next = chain_end;
  }
  set_chain_head(&records[0]);
  windows_fault::report_kept_fault();
}

[[noreturn]] void report_on_reserved_stack() noexcept {
  unsigned char* const top = windows_fault::enter_reserved_stack(windows_fault::thread_block());
  void (*const target)() noexcept = report_with_record;
  // The top is 16-byte aligned, as the stack is before a call. ebp still
  // holds this frame's pointer at the call (the build keeps frame
  // pointers), so the first frame on the reserved stack links back to the
  // faulting stack: a walk by frame pointers goes on across the switch.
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
  if (!windows_fault::claim(*record)) {
    return ExceptionContinueSearch;
  }
  report_on_reserved_stack();
}

// Takes `record` out of the chain, wherever it is: a frame that linked one
// after it and did not take it out has returned, and the chain must not
// keep a record of a frame that is gone.
void unlink(registration_record& record) noexcept {
  if (chain_head() == &record) {
    set_chain_head(record.next);
    return;
  }
  for (registration_record* at = chain_head(); at != chain_end; at = at->next) {
    if (at->next == &record) {
      at->next = record.next;
      return;
    }
  }
}

}  // namespace

// fs:0x18 holds the thread block's own address.
NT_TIB& windows_fault::thread_block() noexcept {
  NT_TIB* tib = nullptr;
  asm volatile("movl %%fs:0x18, %0" : "=r"(tib));
  return *tib;
}

// A write to a pipe without a reader simply fails on Windows; there is no
// signal to turn off.
void run_with_fault_conversion(void (*body)() noexcept) noexcept {
  if (!windows_fault::prepare_thread()) {
    raise_failure(conversion_not_installed());
  }
  final_handler = last_handler();
  // The system takes a record only from the thread's stack, this frame; one
  // in static storage is passed over, and the fault ends the process
  // unreported.
  registration_record record{chain_head(), on_exception};
  set_chain_head(&record);
  body();
  unlink(record);
}

}  // namespace runtime
