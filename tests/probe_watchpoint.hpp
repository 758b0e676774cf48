// A signal of the run at one exact point of its report: a hardware
// watchpoint on the report gate's stage, which traps the first write of it.
#pragma once

namespace probe::platform {

// Arms a watchpoint that sends the process SIGTRAP (a trap of its own, as
// the kernel's SIGXCPU is a signal of its own) right after the report's
// first change of stage, the claim of the report, and raises a failure.
// Ends the probe with status 77 where the processor, the kernel or the
// emulator gives no such watchpoint, or the program has no symbol table.
[[noreturn]] void watch_report_claim();

}  // namespace probe::platform
