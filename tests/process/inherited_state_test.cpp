// The run under what the parent hands it: resource limits, blocked and
// ignored signals, signals from outside or pending at start, a report that
// is slow to write, cannot be written or meets a second failure, system
// calls that a filter refuses, one table of cases each. Every run still
// ends with at most one report and exit status 0 or 1, or, for a signal
// that another process sends, by that signal.
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/child_command.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/expected_report.hpp"
#include "tests/support/processor_rows.hpp"

namespace {

using test_support::child_options;
using test_support::failure_report;
using test_support::limit_kind;
using test_support::report_head;
using test_support::run_child;
using test_support::sending;
using test_support::sink;
using test_support::unlimited;

const std::string probe = PROBE_PROGRAM;
const std::string program = SUM_MAX_PROGRAM;

// Address-space and data limits leave no room for the sanitizers' shadow
// memory, a stack of 16 KiB none for their start-up, and four descriptors
// none for the undefined-behaviour checks' type lookups; their start-up
// itself sets signal actions and an alternate stack, and reads the limits,
// which the filters refuse.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif
const std::string sanitizers_need_more =
    "the sanitizers' run-time needs what this case takes from the process";

// Whether the processor's data breakpoints trap once their write is done.
#if defined(__x86_64__) || defined(__i386__)
constexpr bool x86_data_breakpoint = true;
#else
constexpr bool x86_data_breakpoint = false;
#endif

// A program linked with shared libraries cannot load them without room
// for a descriptor.
const std::string loads_libraries =
    PROGRAMS_FULLY_STATIC ? ""
                          : "a dynamically linked program cannot load its libraries without "
                            "room for a descriptor";

// The probe's exit status when this machine cannot raise its fault.
constexpr int not_available_status = 77;

struct state_case {
  const char* name;
  std::string program;
  child_options options;
  std::string out;
  std::string err;
  int exit_code = 1;
  bool not_under_sanitizers = false;
  // Why the case cannot run on this processor, or under the emulator.
  std::string not_raised_here{};
  std::string not_under_emulator{};
  // The signal that ends the process, when one does (exit_code is then not
  // looked at).
  int ended_by = 0;
};

void PrintTo(const state_case& c, std::ostream* out) { *out << c.name; }

// qemu-user says on standard error that its program was ended by a signal
// that dumps core: the line is the emulator's, not the program's.
std::string without_emulator_notice(std::string err) {
  if (!test_support::children_emulated()) return err;
  const std::size_t at = err.find("qemu: uncaught target signal");
  const std::size_t end = at == std::string::npos ? at : err.find('\n', at);
  if (end != std::string::npos) err.erase(at, end + 1 - at);
  return err;
}

class InheritedStateTest : public testing::TestWithParam<state_case> {};

TEST_P(InheritedStateTest, EndsWithOneReportAndStatus) {
  const state_case& c = GetParam();
  if (c.not_under_sanitizers && sanitized) GTEST_SKIP() << sanitizers_need_more;
  if (!c.not_raised_here.empty()) GTEST_SKIP() << c.not_raised_here;
  if (!c.not_under_emulator.empty() && test_support::children_emulated()) {
    GTEST_SKIP() << c.not_under_emulator;
  }
  // A case that this processor's emulator cannot run, by its name.
  if (const std::string limit = test_support::emulator_limit(c.name); !limit.empty()) {
    GTEST_SKIP() << limit;
  }
  if (c.program == probe && c.options.arguments.size() == 2 && c.options.arguments[0] == "fault") {
    const std::string limit = test_support::emulator_limit(c.options.arguments[1]);
    if (!limit.empty()) GTEST_SKIP() << limit;
  }
  const auto run = run_child(c.program, c.options);
  if (run.exited && run.exit_code == not_available_status)
    GTEST_SKIP() << "not available on this machine";
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(without_emulator_notice(run.err), c.err);
  if (c.ended_by != 0) {
    EXPECT_FALSE(run.exited) << "exit status " << run.exit_code;
    EXPECT_EQ(run.signal, c.ended_by);
  } else {
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(run.exit_code, c.exit_code);
  }
  EXPECT_FALSE(run.timed_out);
}

const std::string before_fault = "before the fault\n";
const std::string access_violation = "EXCEPTION_ACCESS_VIOLATION";
const std::string stack_overflow = "EXCEPTION_STACK_OVERFLOW";
const std::vector<int> fault_signals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

child_options probe_fault(const std::string& fault, child_options options = {}) {
  options.arguments = {"fault", fault};
  return options;
}

// A message long enough that a signal can arrive in the middle of its report.
const std::string long_message(150, 'm');

// A signal whose default action dumps core leaves no core file behind.
const test_support::resource_limit no_core_file{limit_kind::core, 0, 0};

const std::string setrlimit_not_applied =
    "the emulator keeps the stack limit it started with: a child's setrlimit is not applied";

state_case processor_state_case(const test_support::state_row& row) {
  state_case c{.name = row.name,
               .program = probe,
               .options = probe_fault(row.row.fault),
               .out = before_fault,
               .err = failure_report(row.row.kind, row.row.message),
               .not_raised_here = row.row.not_raised_here};
  switch (row.state) {
    case test_support::inherited_state::as_is:
      break;
    case test_support::inherited_state::fault_signals_blocked:
      c.options.blocked_signals = fault_signals;
      break;
    case test_support::inherited_state::huge_finite_stack:
      c.options.limits = {{limit_kind::address_space, 1u << 30, unlimited},
                          {limit_kind::stack, unlimited - 1, unlimited}};
      c.not_under_sanitizers = true;
      break;
  }
  return c;
}

// The names of the generated cases, kept for the whole run.
std::deque<std::string> second_failure_names;
std::deque<std::string> small_stack_limit_names;

// Under a stack limit of 16, 32 or 64 KiB the stack pointer is never far
// from the lowest address the limit allows: a write through a null pointer
// is still an access violation, in the program's own code, in a stream's
// write function that fwrite calls and in fwrite's own copy, and a
// recursion still a stack overflow. The limit is set by the parent, with an
// empty environment and no address randomisation so that the loader's
// start-up fits in 16 KiB on every run, or by a preloaded library's
// constructor, below the stack the kernel mapped at exec: a recursion then
// faults far below the lowest address, where only the stack pointer past it
// tells the overflow.
std::vector<state_case> small_stack_limit_cases() {
  std::vector<state_case> cases;
  const std::string access_violation_report = failure_report("PROGRAM_ERROR", access_violation);
  const std::string overflow_report = failure_report("STORAGE_ERROR", stack_overflow);
  for (const std::uint64_t kib : {16, 32, 64}) {
    const std::uint64_t bytes = kib * 1024;
    for (const auto& [fault, err] : std::vector<std::pair<std::string, std::string>>{
             {"null-write", access_violation_report},
             {"null-write-in-stream-write", access_violation_report},
             {"null-write-in-fwrite", access_violation_report},
             {"stack-overflow", overflow_report}}) {
      for (const bool before_main : {false, true}) {
        std::string name = fault + "_stack_limit_" + std::to_string(kib) + "_kib" +
                           (before_main ? "_lowered_before_main" : "");
        std::replace(name.begin(), name.end(), '-', '_');
        small_stack_limit_names.push_back(name);
        child_options options =
            before_main
                ? child_options{.environment = {std::string("LD_PRELOAD=") +
                                                    LOWERED_STACK_LIMIT_LIBRARY,
                                                "LOWERED_STACK_LIMIT=" + std::to_string(bytes)}}
                : child_options{.limits = {{limit_kind::stack, bytes, unlimited}},
                                .fixed_initial_stack = true};
        // The sanitizers' run-time must come first in the list of preloaded
        // libraries, and their stdio needs more than 16 KiB.
        cases.push_back({.name = small_stack_limit_names.back().c_str(),
                         .program = probe,
                         .options = probe_fault(fault, std::move(options)),
                         .out = before_fault,
                         .err = err,
                         .not_under_sanitizers = before_main || kib == 16});
      }
    }
  }
  // A finite limit that reaches past the stack's top bounds nothing: it is
  // lowered as an unlimited one is (ulimit -s 18014398509481983).
  cases.push_back({.name = "huge_finite_stack_limit_bounded",
                   .program = probe,
                   .options = {.arguments = {"stack-limit"},
                               .limits = {{limit_kind::stack,
                                           std::uint64_t{18014398509481983} * 1024, unlimited}}},
                   .out = std::to_string(8 << 20) + "\n",
                   .err = "",
                   .exit_code = 0,
                   .not_under_emulator = setrlimit_not_applied});
  return cases;
}

const std::string unhandled = failure_report("PROGRAM_ERROR", "unhandled signal");
const std::string no_filter_under_emulator = "the filter would apply to the emulator's own calls";

// Resource limits the parent sets: the file size, descriptors, the stack
// and the CPU time.
std::vector<state_case> limit_cases() {
  std::vector<state_case> cases{
      // A write past the file-size limit fails with EFBIG instead of ending
      // the process with SIGXFSZ; on standard error it loses the report.
      {.name = "file_size_limit_on_output",
       .program = program,
       .options = {.out = sink::shared_file, .limits = {{limit_kind::file_size, 0, 0}}},
       .out = "",
       .err = failure_report("RUNTIME.TEXT_OUTPUT.DEVICE_ERROR", "File too large")},
      {.name = "file_size_limit_on_error",
       .program = probe,
       .options = {.arguments = {"message-text", "lost"},
                   .err = sink::shared_file,
                   .limits = {{limit_kind::file_size, 0, 0}}},
       .out = "",
       .err = ""},
      // The readability test needs no descriptor.
      {.name = "four_descriptors",
       .program = probe,
       .options = probe_fault("no-access-read-below-readable",
                              {.limits = {{limit_kind::descriptors, 4, 4}}}),
       .out = before_fault,
       .err = failure_report("STORAGE_ERROR", "stack overflow (or erroneous memory access)"),
       .not_under_sanitizers = true},
      // Stack overflows, whatever the limit and the size of the frames.
      {.name = "large_frames",
       .program = probe,
       .options = probe_fault("large-frame-overflow"),
       .out = before_fault,
       .err = failure_report("STORAGE_ERROR", stack_overflow)},
      {.name = "large_frames_unlimited_stack",
       .program = probe,
       .options = probe_fault("large-frame-overflow",
                              {.limits = {{limit_kind::stack, unlimited, unlimited}}}),
       .out = before_fault,
       .err = failure_report("STORAGE_ERROR", stack_overflow)},
      {.name = "stack_limit_16_kib",
       .program = probe,
       .options = probe_fault(
           "stack-overflow",
           {.limits = {{limit_kind::stack, 16 * 1024, unlimited}}, .fixed_initial_stack = true}),
       .out = before_fault,
       .err = failure_report("STORAGE_ERROR", stack_overflow),
       .not_under_sanitizers = true},
      {.name = "huge_finite_stack_limit",
       .program = probe,
       .options = probe_fault("stack-overflow",
                              {.limits = {{limit_kind::address_space, 1u << 30, unlimited},
                                          {limit_kind::stack, unlimited - 1, unlimited}}}),
       .out = before_fault,
       .err = failure_report("STORAGE_ERROR", stack_overflow),
       .not_under_sanitizers = true},
      {.name = "huge_finite_stack_limit_large_frames",
       .program = probe,
       .options = probe_fault("large-frame-overflow",
                              {.limits = {{limit_kind::address_space, 1u << 30, unlimited},
                                          {limit_kind::stack, unlimited - 1, unlimited}}}),
       .out = before_fault,
       .err = failure_report("STORAGE_ERROR", stack_overflow),
       .not_under_sanitizers = true},
      // The stack's limit that the run leaves in place of an unlimited one.
      {.name = "unlimited_stack_bounded",
       .program = probe,
       .options = {.arguments = {"stack-limit"}, .unlimited_stack = true},
       .out = std::to_string(8 << 20) + "\n",
       .err = "",
       .exit_code = 0,
       .not_under_emulator = setrlimit_not_applied},
      // A finite limit stays as the user set it (ulimit -s 65536).
      {.name = "finite_stack_limit_kept",
       .program = probe,
       .options = {.arguments = {"stack-limit"},
                   .limits = {{limit_kind::stack, 64 << 20, unlimited}}},
       .out = std::to_string(64 << 20) + "\n",
       .err = "",
       .exit_code = 0,
       .not_under_emulator = setrlimit_not_applied},
      // A preloaded library that replaces the environment before main, with
      // words after its end that read as an aux vector entry: the stack's
      // top still comes from the kernel's own vector. The sanitizers'
      // run-time must come first in the list of libraries.
      {.name = "environment_replaced_before_main",
       .program = probe,
       .options = probe_fault("stack-overflow", {.environment = {std::string("LD_PRELOAD=") +
                                                                 REPLACED_ENVIRONMENT_LIBRARY}}),
       .out = before_fault,
       .err = failure_report("STORAGE_ERROR", stack_overflow),
       .not_under_sanitizers = true},
      // The kernel's SIGXCPU of a CPU-time limit is the run's own: a
      // failure with its report. The limit counts CPU time, so a loaded
      // machine only makes the case take longer.
      {.name = "cpu_time_limit",
       .program = probe,
       .options = probe_fault(
           "spin", {.timeout_seconds = 300, .limits = {{limit_kind::cpu_time, 1, unlimited}}}),
       .out = before_fault,
       .err = failure_report("PROGRAM_ERROR", "unhandled signal")},
  };
  const std::vector<state_case> small_limits = small_stack_limit_cases();
  cases.insert(cases.end(), small_limits.begin(), small_limits.end());
  return cases;
}

// Signal masks and dispositions the parent leaves, and the signals the run
// raises itself but does not take over.
std::vector<state_case> disposition_cases() {
  const std::string& no_division_trap = test_support::this_processor().no_division_trap;
  std::vector<state_case> cases{
      // The kernel ends a process whose fault signal is blocked when it
      // faults: the run unblocks them. Ignored ones are taken over too.
      {.name = "blocked_segv",
       .program = probe,
       .options = probe_fault("null-read", {.blocked_signals = fault_signals}),
       .out = before_fault,
       .err = failure_report("PROGRAM_ERROR", access_violation)},
      {.name = "blocked_fpe",
       .program = probe,
       .options = probe_fault("divide-by-zero", {.blocked_signals = fault_signals}),
       .out = before_fault,
       .err = failure_report("CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO"),
       .not_raised_here = no_division_trap},
      {.name = "ignored_segv",
       .program = probe,
       .options = probe_fault("null-read", {.ignored_signals = fault_signals}),
       .out = before_fault,
       .err = failure_report("PROGRAM_ERROR", access_violation)},
      // A termination signal that the parent ignores stays ignored: the
      // probe goes on past it, to its own failure.
      {.name = "ignored_termination_signal",
       .program = probe,
       .options = probe_fault("raise-term", {.ignored_signals = {SIGTERM}}),
       .out = before_fault,
       .err = failure_report("PROGRAM_ERROR", "no fault named raise-term")},
      {.name = "ignored_hangup_sent",
       .program = probe,
       .options = {.arguments = {"wait", "300"},
                   .ignored_signals = {SIGHUP},
                   .signal_when_ready = SIGHUP,
                   .signal_count = 100},
       .out = "waiting\n",
       .err = "",
       .exit_code = 0},
  };
  // Signals that the process raises itself and that the run does not take
  // over end it as they would any process.
  for (const auto& [name, fault, signal] : std::vector<std::tuple<const char*, const char*, int>>{
           {"raised_term", "raise-term", SIGTERM},
           {"raised_int", "raise-int", SIGINT},
           {"raised_hup", "raise-hup", SIGHUP},
           {"raised_usr1", "raise-usr1", SIGUSR1}}) {
    cases.push_back({.name = name,
                     .program = probe,
                     .options = probe_fault(fault),
                     .out = before_fault,
                     .err = "",
                     .ended_by = signal});
  }
  return cases;
}

// Signals that another process sends: they end the process by that signal.
std::vector<state_case> sent_signal_cases() {
  std::vector<state_case> cases{
      // A signal that another process sends while the report is written
      // ends the process by that signal: what was written stays.
      {.name = "fault_signal_sent_during_report",
       .program = probe,
       .options = {.arguments = {"message-text", long_message},
                   .limits = {no_core_file},
                   .stall_err_after = 20,
                   .signal_when_stalled = SIGSEGV},
       .out = "",
       .err = failure_report("PROGRAM_ERROR", long_message).substr(0, 20),
       .ended_by = SIGSEGV},
      {.name = "termination_signal_sent_during_report",
       .program = probe,
       .options = {.arguments = {"message-text", long_message},
                   .stall_err_after = 20,
                   .signal_when_stalled = SIGTERM},
       .out = "",
       .err = failure_report("PROGRAM_ERROR", long_message).substr(0, 20),
       .ended_by = SIGTERM},
  };
  // Signals that another process sends end the process by that signal,
  // without a report, a burst of them as well as one: a fault signal sent
  // with kill, a termination signal, a real-time one.
  for (const auto& [name, signal, count] : std::vector<std::tuple<const char*, int, int>>{
           {"sent_int", SIGINT, 1},
           {"sent_term", SIGTERM, 1},
           {"sent_hup", SIGHUP, 1},
           {"sent_quit", SIGQUIT, 1},
           {"sent_alrm", SIGALRM, 1},
           {"sent_realtime", SIGRTMIN, 1},
           {"sent_term_burst", SIGTERM, 2000},
           {"sent_usr1_burst", SIGUSR1, 2000},
           {"sent_segv_burst", SIGSEGV, 2000},
           {"sent_bus", SIGBUS, 1},
           {"sent_fpe", SIGFPE, 1},
           {"sent_ill", SIGILL, 1},
           {"sent_trap", SIGTRAP, 1},
           {"sent_sys", SIGSYS, 1},
           {"sent_abrt_burst", SIGABRT, 2000},
           {"sent_xcpu", SIGXCPU, 1},
       }) {
    cases.push_back({.name = name,
                     .program = probe,
                     .options = {.arguments = {"wait"},
                                 .limits = {no_core_file},
                                 .signal_when_ready = signal,
                                 .signal_count = count},
                     .out = "waiting\n",
                     .err = "",
                     .ended_by = signal});
  }
  // The other calls that send a signal, and every negative code that
  // rt_sigqueueinfo can give: another process's all the same.
  for (const auto& [name, signal, how, code] :
       std::vector<std::tuple<const char*, int, sending, int>>{
           {"sigqueue_segv", SIGSEGV, sending::sigqueue, 0},
           {"sigqueue_abrt", SIGABRT, sending::sigqueue, 0},
           {"tgkill_segv", SIGSEGV, sending::tgkill, 0},
           {"tgkill_abrt", SIGABRT, sending::tgkill, 0},
           {"queue_code_abrt", SIGABRT, sending::with_signal_code, SI_QUEUE},
           {"timer_code_abrt", SIGABRT, sending::with_signal_code, SI_TIMER},
           {"message_queue_code_abrt", SIGABRT, sending::with_signal_code, SI_MESGQ},
           {"asynchronous_io_code_abrt", SIGABRT, sending::with_signal_code, SI_ASYNCIO},
           {"io_signal_code_abrt", SIGABRT, sending::with_signal_code, SI_SIGIO},
           {"io_signal_code_segv", SIGSEGV, sending::with_signal_code, SI_SIGIO},
       }) {
    cases.push_back({.name = name,
                     .program = probe,
                     .options = {.arguments = {"wait"},
                                 .limits = {no_core_file},
                                 .signal_when_ready = signal,
                                 .sent_with = how,
                                 .signal_code = code},
                     .out = "waiting\n",
                     .err = "",
                     .ended_by = signal});
  }
  // Without room for a pending signal's information, the kernel delivers
  // the process's own abort (tgkill) as if sent by kill from pid 0, which is
  // what a sender in an ancestor pid namespace looks like: the process ends
  // by the signal.
  cases.push_back({.name = "own_abort_without_room_for_pending_signals",
                   .program = probe,
                   .options = probe_fault(
                       "abort", {.limits = {no_core_file, {limit_kind::pending_signals, 0, 0}}}),
                   .out = before_fault,
                   .err = "",
                   .ended_by = SIGABRT});
  return cases;
}

// Signals already pending when the run starts.
std::vector<state_case> pending_cases() {
  std::vector<state_case> cases{

  };
  // A taken-over signal that is pending when the run starts was raised
  // before it, whoever its sender: the parent blocked it and raised it on
  // itself before exec. Only the kernel's SIGXCPU for CPU time already used
  // is the run's own.
  // qemu-user takes a host SIGSEGV or SIGBUS for a fault of its own, and
  // drops one that is pending at its start.
  const std::string emulator_drops_pending_faults =
      "the emulator drops the fault signals pending at its start";
  for (const auto& [name, signal, emulator] :
       std::vector<std::tuple<const char*, int, std::string>>{
           {"pending_segv_at_start", SIGSEGV, emulator_drops_pending_faults},
           {"pending_abrt_at_start", SIGABRT, ""},
           {"pending_xcpu_at_start", SIGXCPU, ""},
           {"pending_bus_at_start", SIGBUS, emulator_drops_pending_faults},
       }) {
    cases.push_back({.name = name,
                     .program = probe,
                     .options = {.arguments = {"wait", "0"},
                                 .limits = {no_core_file},
                                 .blocked_signals = {signal},
                                 .pending_signals = {signal}},
                     .out = "",
                     .err = "",
                     .not_under_emulator = emulator,
                     .ended_by = signal});
  }
  cases.push_back({
      .name = "cpu_time_limit_reached_before_start",
      .program = probe,
      .options = {.arguments = {"wait", "0"},
                  .timeout_seconds = 300,
                  .limits = {{limit_kind::cpu_time, 1, unlimited}},
                  .blocked_signals = {SIGXCPU},
                  .cpu_limit_reached_before_exec = true},
      .out = "",
      .err = failure_report("PROGRAM_ERROR", "unhandled signal"),
  });
  return cases;
}

// Standard error as the report meets it: writes that fail, a full
// descriptor, a slow reader or none at all.
std::vector<state_case> report_write_cases() {
  std::vector<state_case> cases{
      // Writes of the report that fail: a transient error is waited out,
      // however often it comes within the report's deadline (ten thousand
      // times fit in it on an emulated processor too), and at a lasting one
      // what reaches standard error is a prefix of the report.
      {.name = "report_write_again_after_eagain",
       .program = probe,
       .options = {.arguments = {"report-write-errors", "EAGAIN", "2", "1"}},
       .out = "",
       .err = failure_report("PROGRAM_ERROR", "reported")},
      {.name = "report_write_again_after_eintr",
       .program = probe,
       .options = {.arguments = {"report-write-errors", "EINTR", "3", "1"}},
       .out = "",
       .err = failure_report("PROGRAM_ERROR", "reported")},
      {.name = "report_write_again_after_10000_eagain",
       .program = probe,
       .options = {.arguments = {"report-write-errors", "EAGAIN", "2", "10000"}},
       .out = "",
       .err = failure_report("PROGRAM_ERROR", "reported")},
      {.name = "report_write_lasting_error",
       .program = probe,
       .options = {.arguments = {"report-write-errors", "EIO", "9", "1"}},
       .out = "",
       .err = "\nraised "},
      // A standard error that is full and non-blocking: the report waits
      // until its reader has drained it, 100 ms later, as a blocking write
      // would; each write is tried once more, after the wait.
      {.name = "report_to_full_nonblocking_error",
       .program = probe,
       .options = {.arguments = {"report", "sum", "3"}, .drain_err_after_ms = 100},
       .out = report_head(9),
       .err = failure_report("CONSTRAINT_ERROR", "sm:21 range check failed")},
      {.name = "report_writes_to_full_nonblocking_error",
       .program = probe,
       .options = {.arguments = {"report-write-attempts"}, .drain_err_after_ms = 100},
       .out = "-" + std::string(failure_report("PROGRAM_ERROR", "reported").size(), '+'),
       .err = failure_report("PROGRAM_ERROR", "reported")},
      // A reader that drains standard error a second after the failure
      // still gets the whole report, from a non-blocking or a blocking
      // descriptor; one that never reads sees the process end with status 1
      // within the report's deadline, standard error holding what it took.
      {.name = "report_to_error_drained_after_a_second",
       .program = probe,
       .options = {.arguments = {"report", "sum", "3"}, .drain_err_after_ms = 1000},
       .out = report_head(9),
       .err = failure_report("CONSTRAINT_ERROR", "sm:21 range check failed")},
      {.name = "report_to_blocking_error_drained_after_a_second",
       .program = probe,
       .options = {.arguments = {"report", "sum", "3"},
                   .drain_err_after_ms = 1000,
                   .full_err_blocks = true},
       .out = report_head(9),
       .err = failure_report("CONSTRAINT_ERROR", "sm:21 range check failed")},
      {.name = "report_to_error_never_read",
       .program = probe,
       .options = {.arguments = {"report", "sum", "3"},
                   .timeout_seconds = 10,
                   .drain_err_after_ms = child_options::never_drained,
                   .full_err_room = 20},
       .out = report_head(9),
       .err = failure_report("CONSTRAINT_ERROR", "sm:21 range check failed").substr(0, 20)},
      {.name = "report_to_blocking_error_never_read",
       .program = probe,
       .options = {.arguments = {"report", "sum", "3"},
                   .timeout_seconds = 10,
                   .drain_err_after_ms = child_options::never_drained,
                   .full_err_room = 20,
                   .full_err_blocks = true},
       .out = report_head(9),
       .err = failure_report("CONSTRAINT_ERROR", "sm:21 range check failed").substr(0, 20)},
      // A fault's report too, written in the fault's handler.
      {.name = "fault_report_to_blocking_error_never_read",
       .program = probe,
       .options = probe_fault("null-read", {.timeout_seconds = 10,
                                            .drain_err_after_ms = child_options::never_drained,
                                            .full_err_blocks = true}),
       .out = before_fault,
       .err = ""},
      // Where the full descriptor cannot be waited for with ppoll (no room
      // for a descriptor, a filter that refuses the call), the report
      // pauses and tries again.
      {.name = "report_to_full_error_without_descriptors",
       .program = probe,
       .options = {.arguments = {"report", "sum", "3"},
                   .limits = {{limit_kind::descriptors, 0, 0}},
                   .drain_err_after_ms = 200},
       .out = report_head(9),
       .err = failure_report("CONSTRAINT_ERROR", "sm:21 range check failed"),
       .not_under_sanitizers = true,
       .not_raised_here = loads_libraries},
      {.name = "report_to_full_error_with_ppoll_refused",
       .program = probe,
       .options = {.arguments = {"report", "sum", "3"},
                   .drain_err_after_ms = 200,
                   .refused_system_calls = {SYS_ppoll}},
       .out = report_head(9),
       .err = failure_report("CONSTRAINT_ERROR", "sm:21 range check failed"),
       .not_under_sanitizers = true,
       .not_under_emulator = "the filter would apply to the emulator's own calls"},
  };
  return cases;
}

// A second failure while the first one is reported: one report, whole.
std::vector<state_case> second_failure_cases() {
  std::vector<state_case> cases{
      // A fault in the report's own writing: no second report begins, and
      // the first one is completed, also when it is a fault's; the process
      // ends with status 1.
      {.name = "fault_during_report",
       .program = probe,
       .options = probe_fault("fault-in-report"),
       .out = before_fault,
       .err = failure_report("PROGRAM_ERROR", "reported by a fault")},
      {.name = "fault_during_fault_report",
       .program = probe,
       .options = probe_fault("fault-in-fault-report"),
       .out = before_fault,
       .err = failure_report("PROGRAM_ERROR", access_violation)},
      // The rest of the report after a second failure meets a full
      // standard error, which it waits for too.
      {.name = "second_failure_rest_to_full_error",
       .program = probe,
       .options = {.arguments = {"line-then-report-write-errors", "abort", "9", "1"},
                   .limits = {no_core_file},
                   .drain_err_after_ms = 200,
                   .full_err_room = 8},
       .out = "before the report\n",
       .err = failure_report("PROGRAM_ERROR", "reported")},
      // A device that refuses the rest after a second failure: what was
      // written stays, and the process ends with status 1.
      {.name = "second_failure_on_refusing_device",
       .program = probe,
       .options = {.arguments = {"report-write-errors", "close-and-abort", "9", "1"}},
       .out = "",
       .err = "\nraised "},
      // A failure while the report's finalisation ends standard output's
      // line leaves the report of the first failure: a failed write raised
      // there, a fault, an abort, a signal the process sends itself.
      {.name = "failed_write_in_finalisation",
       .program = probe,
       .options = {.arguments = {"finalisation-write-errors", "EIO", "1", "1"}},
       .out = "",
       .err = failure_report("PROGRAM_ERROR", "first failure")},
      {.name = "fault_in_finalisation",
       .program = probe,
       .options = {.arguments = {"finalisation-write-errors", "null-write", "1", "1"}},
       .out = "",
       .err = failure_report("PROGRAM_ERROR", "first failure")},
      {.name = "abort_in_finalisation",
       .program = probe,
       .options = {.arguments = {"finalisation-write-errors", "abort", "1", "1"}},
       .out = "",
       .err = failure_report("PROGRAM_ERROR", "first failure")},
      {.name = "segv_sent_to_itself_in_finalisation",
       .program = probe,
       .options = {.arguments = {"finalisation-write-errors", "kill-segv", "1", "1"}},
       .out = "",
       .err = failure_report("PROGRAM_ERROR", "first failure")},
      // A fault's report whose finalisation meets a failed write: the
      // report is the fault's, and the process ends without the C
      // library's exit processing, which is not safe in the fault's
      // handler.
      {.name = "failed_write_in_finalisation_after_fault",
       .program = probe,
       .options = {.arguments = {"fault-then-finalisation-write-errors", "EIO", "1", "1"}},
       .out = "",
       .err = failure_report("PROGRAM_ERROR", access_violation)},
      // A trap of the run's own right after the report is claimed, before
      // anything is finalised or written: the report is still of the first
      // failure, and whole.
      {.name = "trap_at_report_claim",
       .program = probe,
       .options = {.arguments = {"watched-report-claim"}},
       .out = "",
       .err = failure_report("PROGRAM_ERROR", "watched claim"),
       .not_raised_here = x86_data_breakpoint
                              ? ""
                              : "only an x86 data breakpoint traps after its write, right after "
                                "the claim",
       .not_under_emulator = "the emulator gives no hardware watchpoint"},
      // A trap of the run's own while a fault's report is composed: the
      // report is of the fault, whole and once; neither a text half made
      // nor one made twice goes out.
      {.name = "trap_while_fault_report_composed",
       .program = probe,
       .options = {.arguments = {"watched-fault-report-text"}},
       .out = "",
       .err = failure_report("PROGRAM_ERROR", access_violation),
       .not_raised_here = x86_data_breakpoint
                              ? ""
                              : "only an x86 data breakpoint traps after its write, inside the "
                                "composing",
       .not_under_emulator = "the emulator gives no hardware watchpoint"},
  };
  // A second failure while the report is written, at its first, ninth and
  // thirtieth character: an abort, a raise, a write through a null pointer
  // in the stream's own write, a SIGSEGV the process sends itself with
  // kill. The rest goes out straight to the device: the report is whole,
  // once, and the status 1.
  for (const auto& [action, characters] :
       std::vector<std::tuple<std::string, std::vector<int>>>{{"abort", {1, 9, 30}},
                                                              {"raise-abort", {1, 9, 30}},
                                                              {"null-write", {1, 9, 30}},
                                                              {"kill-segv", {1, 3, 20}}}) {
    for (const int character : characters) {
      second_failure_names.push_back("second_failure_" + action + "_at_" +
                                     std::to_string(character));
      std::replace(second_failure_names.back().begin(), second_failure_names.back().end(), '-',
                   '_');
      cases.push_back(
          {.name = second_failure_names.back().c_str(),
           .program = probe,
           .options = {.arguments = {"report-write-errors", action, std::to_string(character), "1"},
                       .limits = {no_core_file}},
           .out = "",
           .err = failure_report("PROGRAM_ERROR", "reported")});
    }
  }
  return cases;
}

// A second failure that a tracer sends at the entry or at the return of
// each of the report's writes, which the kernel queues with code
// SI_KERNEL, so that it is the run's own: a SIGSEGV, a SIGABRT or a
// SIGXCPU while the report of a raised failure goes out; a SIGSEGV while a
// fault's does (SIGABRT and SIGXCPU wait in its handler); a SIGABRT or a
// SIGXCPU while a stream put in place of stderr writes it. Whether the
// character in flight is out is known exactly: the report is whole, each
// character once, and the status 1. One case runs every write of its
// report, so that a run under a slow kernel starts the test program once
// for all of them.
struct traced_case {
  std::string name;
  std::vector<std::string> arguments;
  std::string out;
  std::string err;
  int signal;
  bool at_return;
};

void PrintTo(const traced_case& c, std::ostream* out) { *out << c.name; }

std::vector<traced_case> traced_cases() {
  struct traced_report {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    std::vector<std::pair<const char*, int>> signals;
  };
  std::vector<traced_case> cases;
  for (const traced_report& traced : std::vector<traced_report>{
           {"raised",
            {"message-text", "traced"},
            "",
            failure_report("PROGRAM_ERROR", "traced"),
            {{"segv", SIGSEGV}, {"abrt", SIGABRT}, {"xcpu", SIGXCPU}}},
           {"fault",
            probe_fault("null-read").arguments,
            before_fault,
            failure_report("PROGRAM_ERROR", access_violation),
            {{"segv", SIGSEGV}}},
           {"replaced_stream",
            {"report-write-errors", "none", "0", "0"},
            "",
            failure_report("PROGRAM_ERROR", "reported"),
            {{"abrt", SIGABRT}, {"xcpu", SIGXCPU}}},
       }) {
    for (const auto& [signal_name, signal] : traced.signals) {
      for (const bool at_return : {false, true}) {
        cases.push_back({.name = std::string(traced.name) + "_" + signal_name +
                                 (at_return ? "_at_return" : "_at_entry"),
                         .arguments = traced.arguments,
                         .out = traced.out,
                         .err = traced.err,
                         .signal = signal,
                         .at_return = at_return});
      }
    }
  }
  return cases;
}

class TracedReportTest : public testing::TestWithParam<traced_case> {};

TEST_P(TracedReportTest, EachCharacterOnceWhicheverWriteIsInterrupted) {
  const traced_case& c = GetParam();
  if (test_support::children_emulated()) {
    GTEST_SKIP() << "the emulator cannot be traced as its program";
  }
  for (std::size_t write = 1; write <= c.err.size(); ++write) {
    const child_options options{.arguments = c.arguments,
                                .limits = {no_core_file},
                                .err_write_number = static_cast<int>(write),
                                .at_err_write_exit = c.at_return,
                                .signal_at_err_write = c.signal};
    test_support::check(options);
    const auto run = run_child(probe, options);
    EXPECT_EQ(run.out, c.out) << "write " << write;
    EXPECT_EQ(run.err, c.err) << "write " << write;
    EXPECT_TRUE(run.exited) << "write " << write << ": signal " << run.signal;
    EXPECT_EQ(run.exit_code, 1) << "write " << write;
    EXPECT_FALSE(run.timed_out) << "write " << write;
  }
}

INSTANTIATE_TEST_SUITE_P(Reports, TracedReportTest, testing::ValuesIn(traced_cases()),
                         [](const testing::TestParamInfo<traced_case>& info) {
                           return info.param.name;
                         });

// System calls that a seccomp filter refuses or traps: the start-up is
// covered from its first signal action on, and the run ends with status 1
// however its exit is refused.
std::vector<state_case> filter_cases() {
  // A SIGSEGV that another process sends while a filter refuses
  // `refused`, or traps it.
  const auto sent_segv_filtering = [&](const char* name, std::vector<long> calls, bool trapped,
                                       const std::string& err, int ended_by) {
    state_case c{
        .name = name,
        .program = probe,
        .options = {.arguments = {"wait"}, .limits = {no_core_file}, .signal_when_ready = SIGSEGV},
        .out = "waiting\n",
        .err = err,
        .not_under_sanitizers = true,
        .not_under_emulator = no_filter_under_emulator,
        .ended_by = ended_by};
    (trapped ? c.options.trapped_system_calls : c.options.refused_system_calls) = std::move(calls);
    return c;
  };
  const auto sent_segv_refusing = [&](const char* name, std::vector<long> refused,
                                      const std::string& err, int ended_by) {
    return sent_segv_filtering(name, std::move(refused), false, err, ended_by);
  };
  const auto sent_segv_trapping = [&](const char* name, std::vector<long> trapped,
                                      const std::string& err, int ended_by) {
    return sent_segv_filtering(name, std::move(trapped), true, err, ended_by);
  };
  std::vector<state_case> cases{
      {.name = "exit_refused_after_report",
       .program = probe,
       .options = {.arguments = {"message-text", "refused"},
                   .trapped_system_calls = {SYS_exit_group}},
       .out = "",
       .err = failure_report("PROGRAM_ERROR", "refused"),
       .not_under_sanitizers = true,
       .not_under_emulator = no_filter_under_emulator},
      {.name = "exit_refused_after_complete_run",
       .program = program,
       .options = {.trapped_system_calls = {SYS_exit_group}},
       .out = report_head(19),
       .err = unhandled,
       .not_under_sanitizers = true,
       .not_under_emulator = no_filter_under_emulator},
      {.name = "alternate_stack_refused",
       .program = program,
       .options = {.trapped_system_calls = {SYS_sigaltstack}},
       .out = "",
       .err = unhandled,
       .not_under_sanitizers = true,
       .not_under_emulator = no_filter_under_emulator},
      // Every write traps: the report's first one, and then the one that
      // would send the rest. The nesting ends there, with status 1.
      {.name = "every_write_trapped",
       .program = probe,
       .options = {.arguments = {"message-text", "trapped"}, .trapped_system_calls = {SYS_write}},
       .out = "",
       .err = "",
       .not_under_sanitizers = true,
       .not_under_emulator = no_filter_under_emulator},
      {.name = "signal_actions_refused",
       .program = program,
       .options = {.refused_system_calls = {SYS_rt_sigaction}},
       .out = "",
       .err = failure_report("PROGRAM_ERROR", "fault conversion not installed"),
       .not_under_sanitizers = true,
       .not_under_emulator = no_filter_under_emulator},
      // A signal sent by another process ends the process by that
      // signal whichever of the calls that raise it again a filter
      // refuses, and with a report when it refuses them all.
      sent_segv_refusing("sent_segv_getpid_refused", {SYS_getpid}, "", SIGSEGV),
      sent_segv_refusing("sent_segv_tgkill_refused", {SYS_tgkill}, "", SIGSEGV),
      sent_segv_refusing("sent_segv_tgkill_and_tkill_refused", {SYS_tgkill, SYS_tkill}, "",
                         SIGSEGV),
      sent_segv_refusing("sent_segv_tgkill_and_kill_refused", {SYS_tgkill, SYS_kill}, "", SIGSEGV),
      sent_segv_refusing("sent_segv_every_raise_refused", {SYS_tgkill, SYS_tkill, SYS_kill},
                         unhandled, 0),
      // A trapped call (SIGSYS) counts as a refused one.
      sent_segv_trapping("sent_segv_tgkill_trapped", {SYS_tgkill}, "", SIGSEGV),
      sent_segv_trapping("sent_segv_tgkill_and_tkill_trapped", {SYS_tgkill, SYS_tkill}, "",
                         SIGSEGV),
      sent_segv_trapping("sent_segv_every_raise_trapped", {SYS_tgkill, SYS_tkill, SYS_kill},
                         unhandled, 0),
      // The start-up's own calls come after the signal actions, so that
      // a filter's trap of one is reported.
      {.name = "getpid_trapped",
       .program = program,
       .options = {.trapped_system_calls = {SYS_getpid}},
       .out = "",
       .err = unhandled,
       .not_under_sanitizers = true,
       .not_under_emulator = no_filter_under_emulator},
      // An unlimited stack whose limit cannot be lowered is bounded all
      // the same.
      {.name = "unlimited_stack_limit_refused",
       .program = probe,
       .options = probe_fault("stack-overflow",
                              {.unlimited_stack = true, .refused_system_calls = {SYS_prlimit64}}),
       .out = before_fault,
       .err = failure_report("STORAGE_ERROR", stack_overflow),
       .not_under_sanitizers = true,
       .not_under_emulator = no_filter_under_emulator},
      {.name = "unlimited_stack_limit_refused_large_frames",
       .program = probe,
       .options = probe_fault("large-frame-overflow",
                              {.unlimited_stack = true, .refused_system_calls = {SYS_prlimit64}}),
       .out = before_fault,
       .err = failure_report("STORAGE_ERROR", stack_overflow),
       .not_under_sanitizers = true,
       .not_under_emulator = no_filter_under_emulator},
  };
  // A filter's trap of the report's first write, a write of one byte,
  // replaces the call, which never ran, although the register of its result
  // may read as one byte out (x86-64's write is call 1): the rest, in one
  // longer write, is the whole report.
  cases.push_back(
      {.name = "first_report_write_trapped",
       .program = probe,
       .options = {.arguments = {"message-text", "trapped"}, .one_byte_err_writes_trapped = true},
       .out = "",
       .err = failure_report("PROGRAM_ERROR", "trapped"),
       .not_under_sanitizers = true,
       .not_under_emulator = "the filter would apply to the emulator's own calls"});
  return cases;
}

// The processor's own cases, from its file.
std::vector<state_case> processor_cases() {
  std::vector<state_case> cases;
  for (const test_support::state_row& row : test_support::this_processor().states) {
    cases.push_back(processor_state_case(row));
  }
  return cases;
}

std::string case_name(const testing::TestParamInfo<state_case>& info) { return info.param.name; }

// A table's cases, each checked as it is built.
std::vector<state_case> checked(std::vector<state_case> cases) {
  for (const state_case& c : cases) test_support::check(c.options);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Limits, InheritedStateTest, testing::ValuesIn(checked(limit_cases())),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Dispositions, InheritedStateTest,
                         testing::ValuesIn(checked(disposition_cases())), case_name);
INSTANTIATE_TEST_SUITE_P(SentSignals, InheritedStateTest,
                         testing::ValuesIn(checked(sent_signal_cases())), case_name);
INSTANTIATE_TEST_SUITE_P(PendingAtStart, InheritedStateTest,
                         testing::ValuesIn(checked(pending_cases())), case_name);
INSTANTIATE_TEST_SUITE_P(ReportWrites, InheritedStateTest,
                         testing::ValuesIn(checked(report_write_cases())), case_name);
INSTANTIATE_TEST_SUITE_P(SecondFailures, InheritedStateTest,
                         testing::ValuesIn(checked(second_failure_cases())), case_name);
INSTANTIATE_TEST_SUITE_P(Filters, InheritedStateTest, testing::ValuesIn(checked(filter_cases())),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Processor, InheritedStateTest,
                         testing::ValuesIn(checked(processor_cases())), case_name);

// Under the smallest data limit at which a complete run still succeeds, a
// failure is still reported: the failure path takes nothing from the heap.
TEST(MemoryLimit, FailureIsReportedAtTheSmallestLimitOfACompleteRun) {
  if (sanitized) GTEST_SKIP() << sanitizers_need_more;
  const auto completes = [](std::uint64_t limit) {
    const auto run = run_child(program, {.limits = {{limit_kind::data, limit, unlimited}}});
    return run.exited && run.exit_code == 0 && run.out == report_head(19);
  };
  std::uint64_t fails = 0;
  std::uint64_t works = std::uint64_t{64} << 20;
  ASSERT_TRUE(completes(works));
  while (works - fails > 4096) {
    const std::uint64_t middle = fails + (works - fails) / 2;
    (completes(middle) ? works : fails) = middle;
  }
  for (const std::uint64_t limit : {works, works + 4096, works + 65536}) {
    const auto run = run_child(
        program, {.out = sink::full_device, .limits = {{limit_kind::data, limit, unlimited}}});
    EXPECT_EQ(run.err,
              failure_report("RUNTIME.TEXT_OUTPUT.DEVICE_ERROR", "No space left on device"))
        << "data limit " << limit;
    EXPECT_TRUE(run.exited) << "signal " << run.signal << ", data limit " << limit;
    EXPECT_EQ(run.exit_code, 1) << "data limit " << limit;
  }
}

}  // namespace
