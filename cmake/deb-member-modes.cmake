# Run by cpack after it has made the packages (CPACK_POST_BUILD_SCRIPTS):
# gives each member of a Debian package the mode 0644 in its ar header.
# cpack writes the members (debian-binary, control.tar.*, data.tar.*) as
# files first and copies each file's mode into the header, so that the
# mode, and so the package's bytes, would follow the packager's umask. An
# ar header is text: "!<arch>\n", then for each member 60 bytes (the mode
# as octal digits at offset 40, 8 bytes; the size in decimal at offset 48,
# 10 bytes) followed by the member, padded to an even length.

set(wanted_mode "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(SIZE "${package}" package_size)
  file(READ "${package}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "deb-member-modes.cmake: ${package} is not an ar archive")
  endif()
  set(offset 8)
  while(offset LESS package_size)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 40 8 mode)
    string(SUBSTRING "${header}" 48 10 size)
    string(STRIP "${size}" size)
    if(NOT mode MATCHES "^[0-7]+ *$" OR NOT size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "deb-member-modes.cmake: no ar header at ${offset} of ${package}")
    endif()
    if(NOT mode STREQUAL wanted_mode)
      # The 8 bytes of the mode rewritten in place: dd (coreutils, on every
      # Debian system) reads them from a file of their own.
      set(mode_file "${package}.mode")
      file(WRITE "${mode_file}" "${wanted_mode}")
      math(EXPR mode_offset "${offset} + 40")
      execute_process(
        COMMAND dd "of=${package}" bs=1 seek=${mode_offset} count=8 conv=notrunc status=none
        INPUT_FILE "${mode_file}"
        COMMAND_ERROR_IS_FATAL ANY)
      file(REMOVE "${mode_file}")
    endif()
    math(EXPR offset "${offset} + 60 + ${size} + ${size} % 2")
  endwhile()
endforeach()
