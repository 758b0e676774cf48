// The process's error mode, set before the C library's start-up does the
// rest of its work (runtime/windows/processor_part.hpp says why).
#include <windows.h>

#include "runtime/windows/processor_part.hpp"

namespace runtime::windows_fault {
namespace {

// Adds the flags that keep the error dialogs away to the error mode the
// process inherits.
int __cdecl set_error_mode() {
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
  return 0;
}

// The C library's start-up calls the initializers in the sections
// .CRT$XIA to .CRT$XIZ, in the order of their names, before the rest of
// its work: the relocations, the thread-local storage, the static
// constructors. Only its own .CRT$XIAA comes before this one.
}  // namespace

[[gnu::section(".CRT$XIB"), gnu::used]] int(__cdecl* error_mode_initializer)() = set_error_mode;

}  // namespace runtime::windows_fault
