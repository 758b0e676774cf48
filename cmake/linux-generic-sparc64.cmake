# Cross-build for Linux on 64-bit SPARC (big-endian) with Debian's g++-sparc64-linux-gnu, a
# processor of Debian's ports without a part of its own: the build takes the
# generic part. The programs run under qemu-user with the target's C library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR sparc64)

set(CMAKE_C_COMPILER sparc64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER sparc64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/sparc64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs every test program through the emulator, and the process tests
# start their children through it too (no binfmt registration is assumed).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-sparc64;-L;/usr/sparc64-linux-gnu
    CACHE STRING "The command that runs the target's programs on this machine")
