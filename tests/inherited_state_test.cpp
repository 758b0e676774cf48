// The run under what the parent hands it: resource limits, blocked and
// ignored signals, signals from outside, system calls that a filter refuses,
// a report that is slow to write or that cannot be written. Every run still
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
  state_case c{row.name, probe, probe_fault(row.row.fault), before_fault,
               failure_report(row.row.kind, row.row.message)};
  c.not_raised_here = row.row.not_raised_here;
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

std::vector<state_case> state_cases() {
  const test_support::processor_rows& processor = test_support::this_processor();
  const std::string& no_division_trap = processor.no_division_trap;
  std::vector<state_case> cases{
      // A write past the file-size limit fails with EFBIG instead of ending
      // the process with SIGXFSZ; on standard error it loses the report.
      {"file_size_limit_on_output",
       program,
       {.out = sink::shared_file, .limits = {{limit_kind::file_size, 0, 0}}},
       "",
       failure_report("RUNTIME.TEXT_OUTPUT.DEVICE_ERROR", "File too large")},
      {"file_size_limit_on_error",
       probe,
       {.arguments = {"message-text", "lost"},
        .err = sink::shared_file,
        .limits = {{limit_kind::file_size, 0, 0}}},
       "",
       ""},
      // The kernel ends a process whose fault signal is blocked when it
      // faults: the run unblocks them. Ignored ones are taken over too.
      {"blocked_segv", probe, probe_fault("null-read", {.blocked_signals = fault_signals}),
       before_fault, failure_report("PROGRAM_ERROR", access_violation)},
      {"blocked_fpe", probe, probe_fault("divide-by-zero", {.blocked_signals = fault_signals}),
       before_fault, failure_report("CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO"), 1, false,
       no_division_trap},
      {"ignored_segv", probe, probe_fault("null-read", {.ignored_signals = fault_signals}),
       before_fault, failure_report("PROGRAM_ERROR", access_violation)},
      // The readability test needs no descriptor.
      {"four_descriptors", probe,
       probe_fault("no-access-read-below-readable", {.limits = {{limit_kind::descriptors, 4, 4}}}),
       before_fault, failure_report("STORAGE_ERROR", "stack overflow (or erroneous memory access)"),
       1, true},
      // Stack overflows, whatever the limit and the size of the frames.
      {"large_frames", probe, probe_fault("large-frame-overflow"), before_fault,
       failure_report("STORAGE_ERROR", stack_overflow)},
      {"large_frames_unlimited_stack", probe,
       probe_fault("large-frame-overflow", {.limits = {{limit_kind::stack, unlimited, unlimited}}}),
       before_fault, failure_report("STORAGE_ERROR", stack_overflow)},
      {"stack_limit_16_kib", probe,
       probe_fault("stack-overflow", {.limits = {{limit_kind::stack, 16 * 1024, unlimited}},
                                      .fixed_initial_stack = true}),
       before_fault, failure_report("STORAGE_ERROR", stack_overflow), 1, true},
      {"huge_finite_stack_limit", probe,
       probe_fault("stack-overflow", {.limits = {{limit_kind::address_space, 1u << 30, unlimited},
                                                 {limit_kind::stack, unlimited - 1, unlimited}}}),
       before_fault, failure_report("STORAGE_ERROR", stack_overflow), 1, true},
      {"huge_finite_stack_limit_large_frames", probe,
       probe_fault("large-frame-overflow",
                   {.limits = {{limit_kind::address_space, 1u << 30, unlimited},
                               {limit_kind::stack, unlimited - 1, unlimited}}}),
       before_fault, failure_report("STORAGE_ERROR", stack_overflow), 1, true},
      // A signal that another process sends while the report is written
      // ends the process by that signal: what was written stays.
      {"fault_signal_sent_during_report",
       probe,
       {.arguments = {"message-text", long_message},
        .limits = {no_core_file},
        .stall_err_after = 20,
        .signal_when_stalled = SIGSEGV},
       "",
       failure_report("PROGRAM_ERROR", long_message).substr(0, 20),
       1,
       false,
       "",
       "",
       SIGSEGV},
      {"termination_signal_sent_during_report",
       probe,
       {.arguments = {"message-text", long_message},
        .stall_err_after = 20,
        .signal_when_stalled = SIGTERM},
       "",
       failure_report("PROGRAM_ERROR", long_message).substr(0, 20),
       1,
       false,
       "",
       "",
       SIGTERM},
      // A fault in the report's own writing: no second report begins, and
      // the first one is completed, also when it is a fault's; the process
      // ends with status 1.
      {"fault_during_report", probe, probe_fault("fault-in-report"), before_fault,
       failure_report("PROGRAM_ERROR", "reported by a fault")},
      {"fault_during_fault_report", probe, probe_fault("fault-in-fault-report"), before_fault,
       failure_report("PROGRAM_ERROR", access_violation)},
      // A termination signal that the parent ignores stays ignored: the
      // probe goes on past it, to its own failure.
      {"ignored_termination_signal", probe,
       probe_fault("raise-term", {.ignored_signals = {SIGTERM}}), before_fault,
       failure_report("PROGRAM_ERROR", "no fault named raise-term")},
      {"ignored_hangup_sent",
       probe,
       {.arguments = {"wait", "300"},
        .ignored_signals = {SIGHUP},
        .signal_when_ready = SIGHUP,
        .signal_count = 100},
       "waiting\n",
       "",
       0},
      // The stack's limit that the run leaves in place of an unlimited one.
      {"unlimited_stack_bounded",
       probe,
       {.arguments = {"stack-limit"}, .unlimited_stack = true},
       std::to_string(8 << 20) + "\n",
       "",
       0,
       false,
       "",
       setrlimit_not_applied},
      // A finite limit stays as the user set it (ulimit -s 65536).
      {"finite_stack_limit_kept",
       probe,
       {.arguments = {"stack-limit"}, .limits = {{limit_kind::stack, 64 << 20, unlimited}}},
       std::to_string(64 << 20) + "\n",
       "",
       0,
       false,
       "",
       setrlimit_not_applied},
      // A preloaded library that replaces the environment before main, with
      // words after its end that read as an aux vector entry: the stack's
      // top still comes from the kernel's own vector. The sanitizers'
      // run-time must come first in the list of libraries.
      {"environment_replaced_before_main", probe,
       probe_fault("stack-overflow",
                   {.environment = {std::string("LD_PRELOAD=") + REPLACED_ENVIRONMENT_LIBRARY}}),
       before_fault, failure_report("STORAGE_ERROR", stack_overflow), 1, true},
      // The kernel's SIGXCPU of a CPU-time limit is the run's own: a
      // failure with its report. The limit counts CPU time, so a loaded
      // machine only makes the case take longer.
      {"cpu_time_limit", probe,
       probe_fault("spin",
                   {.timeout_seconds = 300, .limits = {{limit_kind::cpu_time, 1, unlimited}}}),
       before_fault, failure_report("PROGRAM_ERROR", "unhandled signal")},
      // Writes of the report that fail: a transient error is waited out,
      // however often it comes, and at a lasting one what reaches standard
      // error is a prefix of the report.
      {"report_write_again_after_eagain",
       probe,
       {.arguments = {"report-write-errors", "EAGAIN", "2", "1"}},
       "",
       failure_report("PROGRAM_ERROR", "reported")},
      {"report_write_again_after_eintr",
       probe,
       {.arguments = {"report-write-errors", "EINTR", "3", "1"}},
       "",
       failure_report("PROGRAM_ERROR", "reported")},
      {"report_write_again_after_100000_eagain",
       probe,
       {.arguments = {"report-write-errors", "EAGAIN", "2", "100000"}},
       "",
       failure_report("PROGRAM_ERROR", "reported")},
      {"report_write_lasting_error",
       probe,
       {.arguments = {"report-write-errors", "EIO", "9", "1"}},
       "",
       "\nraised "},
      // A standard error that is full and non-blocking: the report waits
      // until its reader has drained it, 100 ms later, as a blocking write
      // would; each write is tried once more, after the wait.
      {"report_to_full_nonblocking_error",
       probe,
       {.arguments = {"report", "sum", "3"}, .drain_err_after_ms = 100},
       report_head(9),
       failure_report("CONSTRAINT_ERROR", "sm:21 range check failed")},
      {"report_writes_to_full_nonblocking_error",
       probe,
       {.arguments = {"report-write-attempts"}, .drain_err_after_ms = 100},
       "-" + std::string(failure_report("PROGRAM_ERROR", "reported").size(), '+'),
       failure_report("PROGRAM_ERROR", "reported")},
      // A device that refuses the rest after a second failure: what was
      // written stays, and the process ends with status 1.
      {"second_failure_on_refusing_device",
       probe,
       {.arguments = {"report-write-errors", "close-and-abort", "9", "1"}},
       "",
       "\nraised "},
      // A failure while the report's finalisation ends standard output's
      // line leaves the report of the first failure: a failed write raised
      // there, a fault, an abort, a signal the process sends itself.
      {"failed_write_in_finalisation",
       probe,
       {.arguments = {"finalisation-write-errors", "EIO", "1", "1"}},
       "",
       failure_report("PROGRAM_ERROR", "first failure")},
      {"fault_in_finalisation",
       probe,
       {.arguments = {"finalisation-write-errors", "null-write", "1", "1"}},
       "",
       failure_report("PROGRAM_ERROR", "first failure")},
      {"abort_in_finalisation",
       probe,
       {.arguments = {"finalisation-write-errors", "abort", "1", "1"}},
       "",
       failure_report("PROGRAM_ERROR", "first failure")},
      {"segv_sent_to_itself_in_finalisation",
       probe,
       {.arguments = {"finalisation-write-errors", "kill-segv", "1", "1"}},
       "",
       failure_report("PROGRAM_ERROR", "first failure")},
      // A trap of the run's own right after the report is claimed, before
      // anything is finalised or written: the report is still of the first
      // failure, and whole.
      {"trap_at_report_claim",
       probe,
       {.arguments = {"watched-report-claim"}},
       "",
       failure_report("PROGRAM_ERROR", "watched claim"),
       1,
       false,
       x86_data_breakpoint ? ""
                           : "only an x86 data breakpoint traps after its write, right after "
                             "the claim",
       "the emulator gives no hardware watchpoint"},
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
  // A second failure that a tracer sends at the entry and at the return of
  // each of the report's writes, which the kernel queues with code
  // SI_KERNEL, so that it is the run's own: a SIGSEGV, a SIGABRT or a
  // SIGXCPU while the report of a raised failure goes out; a SIGSEGV while
  // a fault's does (SIGABRT and SIGXCPU wait in its handler); a SIGABRT or
  // a SIGXCPU while a stream put in place of stderr writes it. Whether the
  // character in flight is out is known exactly: the report is whole, each
  // character once, and the status 1.
  struct traced_report {
    const char* name;
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    std::vector<std::pair<const char*, int>> signals;
  };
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
      for (const bool at_exit : {false, true}) {
        for (std::size_t write = 1; write <= traced.err.size(); ++write) {
          second_failure_names.push_back(std::string("traced_") + traced.name + "_" + signal_name +
                                         (at_exit ? "_at_return" : "_at_entry") + "_of_write_" +
                                         std::to_string(write));
          cases.push_back({.name = second_failure_names.back().c_str(),
                           .program = probe,
                           .options = {.arguments = traced.arguments,
                                       .limits = {no_core_file},
                                       .err_write_number = static_cast<int>(write),
                                       .at_err_write_exit = at_exit,
                                       .signal_at_err_write = signal},
                           .out = traced.out,
                           .err = traced.err,
                           .not_under_emulator = "the emulator cannot be traced as its program"});
        }
      }
    }
  }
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
  // System calls that a filter refuses: the start-up is covered from its
  // first signal action on, and the run ends with status 1 however its
  // exit is refused.
  const std::string unhandled = failure_report("PROGRAM_ERROR", "unhandled signal");
  const std::string no_filter_under_emulator = "the filter would apply to the emulator's own calls";
  // A SIGSEGV that another process sends while a filter refuses `refused`.
  const auto sent_segv_refusing = [&](const char* name, std::vector<long> refused,
                                      const std::string& err, int ended_by) {
    return state_case{name,
                      probe,
                      {.arguments = {"wait"},
                       .limits = {no_core_file},
                       .signal_when_ready = SIGSEGV,
                       .refused_system_calls = std::move(refused)},
                      "waiting\n",
                      err,
                      1,
                      true,
                      "",
                      no_filter_under_emulator,
                      ended_by};
  };
  cases.insert(
      cases.end(),
      {
          {"exit_refused_after_report",
           probe,
           {.arguments = {"message-text", "refused"}, .trapped_system_calls = {SYS_exit_group}},
           "",
           failure_report("PROGRAM_ERROR", "refused"),
           1,
           true,
           "",
           no_filter_under_emulator},
          {"exit_refused_after_complete_run",
           program,
           {.trapped_system_calls = {SYS_exit_group}},
           report_head(19),
           unhandled,
           1,
           true,
           "",
           no_filter_under_emulator},
          {"alternate_stack_refused",
           program,
           {.trapped_system_calls = {SYS_sigaltstack}},
           "",
           unhandled,
           1,
           true,
           "",
           no_filter_under_emulator},
          // Every write traps: the report's first one, and then the one that
          // would send the rest. The nesting ends there, with status 1.
          {"every_write_trapped",
           probe,
           {.arguments = {"message-text", "trapped"}, .trapped_system_calls = {SYS_write}},
           "",
           "",
           1,
           true,
           "",
           no_filter_under_emulator},
          {"signal_actions_refused",
           program,
           {.refused_system_calls = {SYS_rt_sigaction}},
           "",
           failure_report("PROGRAM_ERROR", "fault conversion not installed"),
           1,
           true,
           "",
           no_filter_under_emulator},
          // A signal sent by another process ends the process by that
          // signal whichever of the calls that raise it again a filter
          // refuses, and with a report when it refuses them all.
          sent_segv_refusing("sent_segv_getpid_refused", {SYS_getpid}, "", SIGSEGV),
          sent_segv_refusing("sent_segv_tgkill_refused", {SYS_tgkill}, "", SIGSEGV),
          sent_segv_refusing("sent_segv_tgkill_and_tkill_refused", {SYS_tgkill, SYS_tkill}, "",
                             SIGSEGV),
          sent_segv_refusing("sent_segv_tgkill_and_kill_refused", {SYS_tgkill, SYS_kill}, "",
                             SIGSEGV),
          sent_segv_refusing("sent_segv_every_raise_refused", {SYS_tgkill, SYS_tkill, SYS_kill},
                             unhandled, 0),
          // An unlimited stack whose limit cannot be lowered is bounded all
          // the same.
          {"unlimited_stack_limit_refused", probe,
           probe_fault("stack-overflow",
                       {.unlimited_stack = true, .refused_system_calls = {SYS_prlimit64}}),
           before_fault, failure_report("STORAGE_ERROR", stack_overflow), 1, true, "",
           no_filter_under_emulator},
          {"unlimited_stack_limit_refused_large_frames", probe,
           probe_fault("large-frame-overflow",
                       {.unlimited_stack = true, .refused_system_calls = {SYS_prlimit64}}),
           before_fault, failure_report("STORAGE_ERROR", stack_overflow), 1, true, "",
           no_filter_under_emulator},
      });
  // The processor's own cases, from its file.
  for (const test_support::state_row& row : processor.states) {
    cases.push_back(processor_state_case(row));
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(States, InheritedStateTest, testing::ValuesIn(state_cases()),
                         [](const testing::TestParamInfo<state_case>& info) {
                           return std::string(info.param.name);
                         });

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
