// The ways out of a process on Linux.
#include "runtime/process_end.hpp"

#include <sys/syscall.h>

#include "runtime/linux/kernel_call.hpp"

namespace runtime {

using linux_fault::kernel_call;

// The exit system call ends the calling thread, and with the only thread
// the process, with its status.
void end_process_now(int status) noexcept {
  for (;;) {
    kernel_call(SYS_exit, status);
  }
}

}  // namespace runtime
