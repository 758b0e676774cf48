# What every Linux cross build's toolchain file shares: Debian's cross
# compiler of the target's GNU triplet, its C library's root, and, where the
# programs run under qemu-user, the emulator with that root. Each
# linux-PRESET.cmake sets these, then includes this file:
#   linux_cross_triplet    the GNU triplet (riscv64-linux-gnu)
#   linux_cross_processor  CMAKE_SYSTEM_PROCESSOR, which the top
#                          CMakeLists.txt maps to the processor's word
#   linux_cross_emulator   the qemu-user program, or empty where the
#                          programs run natively
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${linux_cross_processor})

set(CMAKE_C_COMPILER ${linux_cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${linux_cross_triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${linux_cross_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs every test program through the emulator, and the process tests
# start their children through it too (no binfmt registration is assumed).
# A cache entry, so that a build whose programs run on the processor's own
# kernel (tests/kernel/run.sh) can empty it: its children then start
# directly.
if(linux_cross_emulator)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${linux_cross_emulator};-L;/usr/${linux_cross_triplet}
      CACHE STRING "The command that runs the target's programs on this machine")
endif()
