# Cross-build for Linux on 32-bit arm (soft-float ABI, the armel port) with Debian's
# g++-arm-linux-gnueabi; the programs run under qemu-user with the
# target's C library.
set(linux_cross_triplet arm-linux-gnueabi)
set(linux_cross_processor arm)
set(linux_cross_emulator qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
