# Cross-build for Linux on mips64el (the n64 ABI) with Debian's
# g++-mips64el-linux-gnuabi64; the programs run under qemu-user with the
# target's C library.
set(linux_cross_triplet mips64el-linux-gnuabi64)
set(linux_cross_processor mips64el)
set(linux_cross_emulator qemu-mips64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
