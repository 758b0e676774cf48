# Packages of the installed program (only sum_max is installed): a Debian
# package on Linux, which puts it in /usr/bin, and a ZIP of the Windows
# program. From the top: cpack --preset release, cpack --preset windows.
set(CPACK_PACKAGE_NAME sum-max)
set(CPACK_PACKAGE_VENDOR "sum_max developers")
set(CPACK_PACKAGE_CONTACT "sum_max developers <sum-max@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Console test program for a checked sum and maximum")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-${CMAKE_SYSTEM_PROCESSOR})
else()
  set(CPACK_GENERATOR DEB)
  # Debian names allow no underscore; the C library dependency is found
  # by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_NAME sum-max)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
include(CPack)
