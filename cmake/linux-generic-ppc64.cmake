# Cross-build for Linux on 64-bit PowerPC (big-endian, ELFv1) with Debian's g++-powerpc64-linux-gnu, a
# processor of Debian's ports without a part of its own: the build takes the
# generic part. The programs run under qemu-user with the target's C library.
set(linux_cross_triplet powerpc64-linux-gnu)
set(linux_cross_processor ppc64)
set(linux_cross_emulator qemu-ppc64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
