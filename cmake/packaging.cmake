# Packages of the installed program (only sum_max is installed): a Debian
# package on Linux, which puts it in /usr/bin, and a ZIP of the Windows
# program. From the top: cpack --preset release, cpack --preset windows.

# Who answers for the package: a distributor sets their own, e.g.
#   cmake --preset release -DSUM_MAX_PACKAGE_MAINTAINER="A Name <a@example.net>"
# The default names nobody; its domain is reserved for examples.
set(SUM_MAX_PACKAGE_MAINTAINER "sum_max maintainers <sum-max@example.org>"
    CACHE STRING "Maintainer of the Debian package and of its changelog entries")
set(SUM_MAX_HOMEPAGE "https://sum-max.example.org/"
    CACHE STRING "Homepage of the Debian package: where the sources are published")

set(CPACK_PACKAGE_NAME sum-max)
set(CPACK_PACKAGE_VERSION "${SUM_MAX_VERSION}")
set(CPACK_PACKAGE_VENDOR "the sum_max authors")
set(CPACK_PACKAGE_CONTACT "${SUM_MAX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${SUM_MAX_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console test program for a checked sum and maximum")
set(CPACK_STRIP_FILES ON)

# The packages' modes do not follow the packager's umask: the directories
# that the install creates get 0755 (the files' modes are install()'s own,
# 0644 and 0755), and the Debian package's ar members get 0644 after cpack
# has written them (cmake/deb-member-modes.cmake).
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The documents, filled in from the project: the manual page and the
# copyright file on Linux, the README and the licence of the Windows ZIP.
set(documents ${PROJECT_BINARY_DIR}/documents)

if(WIN32)
  # Beside bin/sum_max.exe: a short README for Windows and the licence, as
  # text files with CR LF line ends, which every Windows editor shows
  # right.
  configure_file(doc/windows-README.txt.in ${documents}/README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${documents}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${documents}/README.txt ${documents}/LICENSE.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-${CMAKE_SYSTEM_PROCESSOR})
else()
  # The stripped program keeps no .comment section (the compilers' version
  # strings): `cmake --install --strip` and the package drop it.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(
        COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/sum_max\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")

  # The manual page, with the version (SUM_MAX_VERSION) and the sources' date
  # (cmake/reproducible.cmake) filled in, and the Debian changelog, both
  # compressed as Debian policy asks (gzip -9n: no name, no time stamp);
  # the copyright file in the machine-readable format, with the sources'
  # address. The documentation folder is named after the package.
  configure_file(doc/sum_max.1.in ${documents}/sum_max.1 @ONLY)
  configure_file(doc/copyright.in ${documents}/copyright @ONLY)
  add_custom_command(
    OUTPUT ${documents}/sum_max.1.gz
    COMMAND gzip -9nkf ${documents}/sum_max.1
    DEPENDS ${documents}/sum_max.1
    COMMENT "Compressing the manual page sum_max(1)"
    VERBATIM)
  add_custom_command(
    OUTPUT ${documents}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${documents}
    COMMAND
      ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${documents}/changelog
      -DPACKAGE=sum-max -DMAINTAINER=${SUM_MAX_PACKAGE_MAINTAINER} -DVERSION=${SUM_MAX_VERSION}
      -DVERSION_TIME=${SUM_MAX_SOURCE_TIME} -P ${PROJECT_SOURCE_DIR}/cmake/debian-changelog.cmake
    COMMAND gzip -9nf ${documents}/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian-changelog.cmake
    COMMENT "Making the Debian changelog from CHANGELOG.md"
    VERBATIM)
  add_custom_target(sum_max_documents ALL DEPENDS ${documents}/sum_max.1.gz
                                                  ${documents}/changelog.gz)
  install(FILES ${documents}/sum_max.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${documents}/copyright ${documents}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/sum-max)

  set(CPACK_GENERATOR DEB)
  # Debian names allow no underscore; the C library dependency is found
  # by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_NAME sum-max)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SUM_MAX_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The long description, as lines of at most 79 characters; an empty line
  # separates paragraphs.
  string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
         "sum_max computes the sum and the maximum of five fixed vectors of 32-bit"
         "integers, checks each computation as it goes (bounds within 1 .. 100, a"
         "running sum within 0 .. 100000) and writes a 19-line report to standard"
         "output."
         ""
         "A failed check, a failed write or a processor fault ends the run with one"
         "report on standard error, which names the failure's kind and cause, and"
         "exit status 1. It is a test of checked arithmetic and of a run-time's"
         "failure handling: what a run writes and how it ends are fixed to the byte.")
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # A cross build's package is of the target's Debian architecture, the
  # one dpkg-architecture gives for the compiler's triplet; dpkg-shlibdeps
  # then reads the programs with the target's objdump (DEB_HOST_ARCH, set
  # when cpack runs: cmake/reproducible.cmake) and finds the libraries in
  # the cross compiler's C library, whose shlibs name the target's.
  if(CMAKE_CROSSCOMPILING)
    execute_process(
      COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
      OUTPUT_VARIABLE triplet
      OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    execute_process(
      COMMAND dpkg-architecture -t ${triplet} -qDEB_HOST_ARCH
      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
    set(CPACK_SUM_MAX_DEB_HOST_ARCH "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /usr/${triplet}/lib /usr/${triplet}/lib64)
  endif()
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb-member-modes.cmake)
endif()
include(CPack)
