# Cross-build for Linux on s390x (big-endian) with Debian's
# g++-s390x-linux-gnu; the programs run under qemu-user with the target's C
# library.
set(linux_cross_triplet s390x-linux-gnu)
set(linux_cross_processor s390x)
set(linux_cross_emulator qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
