# Cross-build for Linux on mipsel (the o32 ABI) with Debian's
# g++-mipsel-linux-gnu; the programs run under qemu-user with the
# target's C library.
set(linux_cross_triplet mipsel-linux-gnu)
set(linux_cross_processor mipsel)
set(linux_cross_emulator qemu-mipsel)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
