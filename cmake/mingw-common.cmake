# What the mingw-w64 toolchain files share. The including file sets
# CMAKE_SYSTEM_PROCESSOR, MINGW_TRIPLE and WINE_LOADER (the Wine program,
# off PATH in Debian's packages, that runs the target's programs).
set(CMAKE_SYSTEM_NAME Windows)

# The -posix variants have the std::thread that GoogleTest and the
# child-process runner use.
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each .exe runs alone: no libstdc++, libgcc or winpthread DLL beside it.
# And each says it needs Windows Vista (6.0) or later, where the run-time's
# SetThreadStackGuarantee and GetErrorMode first appear; the linker's
# default claims NT 4.0 (i686) or 5.2 (x86-64).
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -Wl,--major-subsystem-version,6,--minor-subsystem-version,0,--major-os-version,6,--minor-os-version,0")

# CTest runs every test program through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_LOADER})
