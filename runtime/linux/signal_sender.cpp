/*
 * Tells whose a signal is from its number, code and sender alone, without asking the kernel
 * anything.
 */
#include "runtime/linux/signal_sender.hpp"

#include <signal.h>

namespace runtime::linux_fault::signal_sender {

bool sent_by_another_process(int code, pid_t sender, pid_t own) noexcept {
  return code <= 0 && sender != own;
}

bool pending_at_start_is_the_runs(int signal, int code) noexcept {
  return signal == SIGXCPU && code == SI_KERNEL;
}

}  // namespace runtime::linux_fault::signal_sender
