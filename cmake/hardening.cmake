# The hardening that Debian's dpkg-buildflags gives a package by default, for
# every Linux build (native or cross) and every target, C and C++ alike:
# position-independent executables, -fstack-protector-strong,
# -D_FORTIFY_SOURCE=2, the format checks, and -z relro; and -fcf-protection
# on x86-64 (an x86 instruction set extension). Windows builds are left as
# they are.
#
# The fully static programs (SUM_MAX_FULLY_STATIC) are not position
# independent: the compilers let -static win over -pie, and there is no
# static-pie, so they have no address randomisation.
#
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()

# Full RELRO (-z now) is an option: the loader then binds at start every
# import of the program, also those that a complete run never calls (the
# failure path's), instead of each at its first call.
option(SUM_MAX_BIND_NOW "Link with -z now (full RELRO): every import bound at start" OFF)

add_compile_options(-fPIE -fstack-protector-strong -Wformat -Werror=format-security)
add_link_options(-pie LINKER:-z,relro)
if(SUM_MAX_BIND_NOW)
  add_link_options(LINKER:-z,now)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  add_compile_options(-fcf-protection)
endif()

# The C library's checked variants need optimisation (it warns without, and
# warnings are errors), so they are asked for only in the optimised
# configurations. Not under AddressSanitizer: its run-time intercepts
# memcpy and the like but not most of their checked variants (__memcpy_chk
# and the like), so a fortified call would escape its shadow-memory check
# and be tested only against the object size the compiler knows.
set(sum_max_asan OFF)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=([^ ]*,)?address")
  set(sum_max_asan ON)
endif()
if(NOT sum_max_asan)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
