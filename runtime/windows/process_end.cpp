// The ways out of a process on Windows. The deadline is a thread of its
// own that ends the process once the time has passed, since a write to a
// pipe that nobody reads blocks the program's thread in the kernel.
#include "runtime/process_end.hpp"

#include <windows.h>

namespace runtime {
namespace {

bool deadline_armed = false;
DWORD deadline_milliseconds = 0;
int deadline_status = 0;

DWORD WINAPI end_at_deadline(void* /*unused*/) {
  Sleep(deadline_milliseconds);
  end_process_now(deadline_status);
}

}  // namespace

void end_process_now(int status) noexcept {
  for (;;) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  }
}

void end_process_after(int seconds, int status) noexcept {
  if (deadline_armed) {
    return;
  }
  deadline_armed = true;
  deadline_milliseconds = static_cast<DWORD>(seconds) * 1000;
  deadline_status = status;
  // A small stack: the thread only sleeps and ends the process.
  const HANDLE thread = CreateThread(nullptr, 64 * 1024, end_at_deadline, nullptr,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread != nullptr) {
    CloseHandle(thread);
  }
}

}  // namespace runtime
