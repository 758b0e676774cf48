# Cross-build for Linux on 32-bit x86 with Debian's g++-i686-linux-gnu. The
# programs run natively on an x86-64 kernel: they name the target's loader
# and C library as their interpreter and run path, so no emulator and no
# i386 packages of the system are needed.
set(linux_cross_triplet i686-linux-gnu)
set(linux_cross_processor i686)
set(linux_cross_emulator "")
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,--dynamic-linker=/usr/i686-linux-gnu/lib/ld-linux.so.2 -Wl,-rpath,/usr/i686-linux-gnu/lib")
