# The Debian package of a cross build: of the target's architecture, as dpkg
# names the compiler's triplet (ppc64el for powerpc64le-linux-gnu), not of
# this machine's. dpkg-shlibdeps reads this machine's packages, in which the
# target's C library is Debian's cross package, without a symbols file: the
# package depends instead on the C library of the version that the cross
# build links against.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                OUTPUT_VARIABLE sum_max_target OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND dpkg-architecture -t${sum_max_target} -qDEB_HOST_ARCH
                OUTPUT_VARIABLE sum_max_deb_architecture OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
execute_process(COMMAND dpkg-query -W -f=\${Version} libc6-${sum_max_deb_architecture}-cross
                OUTPUT_VARIABLE sum_max_cross_libc ERROR_QUIET)
if(sum_max_deb_architecture STREQUAL "" OR NOT sum_max_cross_libc MATCHES "^([0-9]+\\.[0-9]+)")
  message(WARNING "No Debian architecture or cross C library for ${sum_max_target}: "
                  "cpack makes no package of the target's")
  return()
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${sum_max_deb_architecture})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${CMAKE_MATCH_1})")
