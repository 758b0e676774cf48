# Cross-build for Linux on 64-bit SPARC (big-endian) with Debian's g++-sparc64-linux-gnu, a
# processor of Debian's ports without a part of its own: the build takes the
# generic part. The programs run under qemu-user with the target's C library.
set(linux_cross_triplet sparc64-linux-gnu)
set(linux_cross_processor sparc64)
set(linux_cross_emulator qemu-sparc64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
