# Cross-build for Linux on riscv64 with Debian's g++-riscv64-linux-gnu; the
# programs run under qemu-user with the target's C library.
set(linux_cross_triplet riscv64-linux-gnu)
set(linux_cross_processor riscv64)
set(linux_cross_emulator qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
