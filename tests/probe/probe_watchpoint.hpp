// A signal of the run at one exact point of its report: a hardware
// watchpoint that traps the first write of the report gate's stage, or of
// one character of the report's text.
#pragma once

namespace probe::platform {

// Arms a watchpoint that sends the process SIGTRAP (a trap of its own, as
// the kernel's SIGXCPU is a signal of its own) right after the report's
// first change of stage, the claim of the report, and raises a failure.
// Ends the probe with status 77 where the processor, the kernel or the
// emulator gives no such watchpoint, or the program has no symbol table.
[[noreturn]] void watch_report_claim();

// Arms a watchpoint that sends the process SIGTRAP right after the
// thirteenth character of the report's text (one of the kind's name, past
// the first piece) is first written, while the report of a fault is
// composed, and reads through a null pointer. Ends the probe with
// status 77 where watch_report_claim would.
[[noreturn]] void watch_fault_report_text();

}  // namespace probe::platform
