// The processor's part of the fault conversion on Linux, against the kernel
// (or the emulator) that the tests meet: what set_signal_action gives is what
// the C library's sigaction reads back, and what a delivery of the signal
// blocks.
#include "runtime/linux/processor_part.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ostream>
#include <vector>

namespace {

using runtime::linux_fault::kernel_call;
using runtime::linux_fault::kernel_sigset;
using runtime::linux_fault::set_signal_action;

// The signals blocked while the handler ran, and whether it did.
sigset_t blocked_in_handler;
volatile sig_atomic_t handled = 0;

void handler(int /*signal*/, siginfo_t* /*info*/, void* /*context*/) {
  pthread_sigmask(SIG_SETMASK, nullptr, &blocked_in_handler);
  handled = 1;
}

struct action_case {
  const char* name;
  std::uintptr_t handler;
  unsigned long flags;
  std::vector<int> blocked;
};

void PrintTo(const action_case& c, std::ostream* out) { *out << c.name; }

class SignalActionTest : public testing::TestWithParam<action_case> {};

TEST_P(SignalActionTest, ReadBackAsGiven) {
  const action_case& c = GetParam();
  constexpr int signal = SIGUSR2;
  kernel_sigset mask = 0;
  for (const int blocked : c.blocked) {
    mask |= kernel_sigset{1} << (blocked - 1);
  }
  struct sigaction before {};
  ASSERT_EQ(sigaction(signal, nullptr, &before), 0);
  const long result = set_signal_action(signal, c.handler, c.flags, mask);
  struct sigaction after {};
  const int read = sigaction(signal, nullptr, &after);
  const bool delivered = c.handler == reinterpret_cast<std::uintptr_t>(&handler);
  handled = 0;
  if (delivered) raise(signal);
  sigaction(signal, &before, nullptr);
  ASSERT_EQ(result, 0);
  ASSERT_EQ(read, 0);

  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(after.sa_sigaction), c.handler);
  EXPECT_EQ(static_cast<unsigned long>(after.sa_flags) & c.flags, c.flags);
  for (int number = 1; number <= 64; ++number) {
    const bool blocked = (mask >> (number - 1) & 1) != 0;
    EXPECT_EQ(sigismember(&after.sa_mask, number) == 1, blocked) << "signal " << number;
  }
  if (!delivered) return;
  // The handler returned, through the part's restorer where it has one,
  // and ran with the mask blocked, and its own signal but for SA_NODEFER.
  ASSERT_EQ(handled, 1);
  for (int number = 1; number <= 64; ++number) {
    const bool blocked =
        (mask >> (number - 1) & 1) != 0 || (number == signal && (c.flags & SA_NODEFER) == 0);
    EXPECT_EQ(sigismember(&blocked_in_handler, number) == 1, blocked) << "signal " << number;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Actions, SignalActionTest,
    testing::Values(
        // As the fault signals are taken over: the failure signals blocked.
        action_case{"fault_signal",
                    reinterpret_cast<std::uintptr_t>(&handler),
                    SA_SIGINFO | SA_ONSTACK | SA_RESTART | SA_NODEFER,
                    {SIGABRT, SIGXCPU}},
        // Signals in the mask's second 32-bit word too.
        action_case{"second_mask_word",
                    reinterpret_cast<std::uintptr_t>(&handler),
                    SA_SIGINFO,
                    {SIGUSR1, SIGTERM, 40}},
        action_case{"ignored", reinterpret_cast<std::uintptr_t>(SIG_IGN), 0, {}}),
    [](const testing::TestParamInfo<action_case>& info) { return info.param.name; });

// A system call's result as kernel_call gives it: the call's own, or the
// negated error number, however the processor tells a failure (on POWER, a
// condition flag beside a positive number).
struct call_case {
  const char* name;
  long number;
  long first;
  long second;
  long result;
};

void PrintTo(const call_case& c, std::ostream* out) { *out << c.name; }

class KernelCallTest : public testing::TestWithParam<call_case> {};

TEST_P(KernelCallTest, GivesTheResultOrTheNegatedErrorNumber) {
  const call_case& c = GetParam();
  EXPECT_EQ(kernel_call(c.number, c.first, c.second), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, KernelCallTest,
    testing::Values(call_case{"parent", SYS_getppid, 0, 0, getppid()},
                    call_case{"bad_descriptor", SYS_close, -1, 0, -EBADF},
                    // Past every processor's signals (MIPS has 127).
                    call_case{"no_such_signal", SYS_kill, getpid(), 1000, -EINVAL}),
    [](const testing::TestParamInfo<call_case>& info) { return info.param.name; });

}  // namespace
