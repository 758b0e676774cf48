# Cross-build for Linux on mipsel (the o32 ABI) with Debian's
# g++-mipsel-linux-gnu; the programs run under qemu-user with the
# target's C library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR mipsel)

set(CMAKE_C_COMPILER mipsel-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER mipsel-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/mipsel-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs every test program through the emulator, and the process tests
# start their children through it too (no binfmt registration is assumed).
# A cache entry, so that a build whose programs run on the processor's own
# kernel (tests/kernel/run.sh) can empty it: its children then start
# directly.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-mipsel;-L;/usr/mipsel-linux-gnu
    CACHE STRING "The command that runs the target's programs on this machine")
