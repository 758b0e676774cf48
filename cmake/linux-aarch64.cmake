# Cross-build for Linux on aarch64 with Debian's g++-aarch64-linux-gnu; the
# programs run under qemu-user with the target's C library.
set(linux_cross_triplet aarch64-linux-gnu)
set(linux_cross_processor aarch64)
set(linux_cross_emulator qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
