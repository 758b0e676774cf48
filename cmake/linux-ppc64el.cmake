# Cross-build for Linux on ppc64el (64-bit POWER, little-endian) with
# Debian's g++-powerpc64le-linux-gnu; the programs run under qemu-user with
# the target's C library.
set(linux_cross_triplet powerpc64le-linux-gnu)
set(linux_cross_processor ppc64le)
set(linux_cross_emulator qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
