#include "runtime/linux/signal_sender.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <ostream>

namespace {

namespace sender = runtime::linux_fault::signal_sender;

constexpr pid_t own = 4321;
constexpr pid_t other = 1234;

struct sender_case {
  const char* name;
  int code;
  pid_t sender;
  bool another_process;
};

void PrintTo(const sender_case& c, std::ostream* out) { *out << c.name; }

class SenderTest : public testing::TestWithParam<sender_case> {};

TEST_P(SenderTest, IsToldByCodeAndPid) {
  const sender_case& c = GetParam();
  EXPECT_EQ(sender::sent_by_another_process(c.code, c.sender, own), c.another_process);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SenderTest,
    testing::Values(
        // kill, sigqueue, tgkill: another process's, or the run's own
        // (abort, raise, kill of itself).
        sender_case{"kill_by_another", SI_USER, other, true},
        sender_case{"kill_by_itself", SI_USER, own, false},
        sender_case{"sigqueue_by_another", SI_QUEUE, other, true},
        sender_case{"sigqueue_by_itself", SI_QUEUE, own, false},
        sender_case{"tgkill_by_another", SI_TKILL, other, true},
        sender_case{"tgkill_by_itself", SI_TKILL, own, false},
        // Any negative code can be sent with rt_sigqueueinfo; the run has no
        // timer, asynchronous I/O, message queue or I/O signal of its own.
        sender_case{"timer_code_by_another", SI_TIMER, other, true},
        sender_case{"message_queue_code_by_another", SI_MESGQ, other, true},
        sender_case{"asynchronous_io_code_by_another", SI_ASYNCIO, other, true},
        sender_case{"io_signal_code_by_another", SI_SIGIO, other, true},
        sender_case{"thread_exec_code_by_another", SI_DETHREAD, other, true},
        sender_case{"timer_code_by_itself", SI_TIMER, own, false},
        // A sender in an ancestor pid namespace, or one whose information
        // the kernel could not queue, has pid 0.
        sender_case{"kill_from_outside_the_namespace", SI_USER, 0, true},
        // The kernel's codes: si_pid is then part of another field (the
        // fault's address, the timer's id) and tells nothing.
        sender_case{"kernel", SI_KERNEL, other, false},
        sender_case{"fault_with_an_address_like_a_pid", SEGV_MAPERR, other, false},
        sender_case{"fault_with_an_address_like_its_own_pid", SEGV_ACCERR, own, false},
        sender_case{"divide_error", FPE_INTDIV, 0, false}),
    [](const testing::TestParamInfo<sender_case>& info) { return std::string(info.param.name); });

TEST(PendingAtStart, OnlyTheKernelsCpuLimitIsTheRuns) {
  EXPECT_TRUE(sender::pending_at_start_is_the_runs(SIGXCPU, SI_KERNEL));
  // Sent by someone, even by the process itself before it became the run.
  EXPECT_FALSE(sender::pending_at_start_is_the_runs(SIGXCPU, SI_USER));
  EXPECT_FALSE(sender::pending_at_start_is_the_runs(SIGXCPU, SI_TKILL));
  EXPECT_FALSE(sender::pending_at_start_is_the_runs(SIGSEGV, SI_TKILL));
  EXPECT_FALSE(sender::pending_at_start_is_the_runs(SIGSEGV, SI_KERNEL));
  EXPECT_FALSE(sender::pending_at_start_is_the_runs(SIGSEGV, SEGV_MAPERR));
  EXPECT_FALSE(sender::pending_at_start_is_the_runs(SIGABRT, SI_TKILL));
}

}  // namespace
