# Cross-build for Windows x86 (32-bit) with mingw-w64; the programs run under
# 32-bit Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(MINGW_TRIPLE i686-w64-mingw32)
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
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian's wine32 keeps its 32-bit loader, /usr/lib/wine/wine, off PATH.
# CTest runs every test program through it.
find_program(WINE32_EXECUTABLE NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT WINE32_EXECUTABLE)
  set(WINE32_EXECUTABLE /usr/lib/wine/wine)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE32_EXECUTABLE})
