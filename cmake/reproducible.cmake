# Reproducible builds: the same commit gives the same programs and the same
# package, byte for byte, wherever it is checked out and whenever it is
# built.
#
# Included twice: by the project, before its targets, and by cpack, as its
# project configuration file (CPACK_PROJECT_CONFIG_FILE), where no project
# is defined (and CMAKE_ROLE is not set either).

# The sources' date, in seconds since 1970 UTC: SOURCE_DATE_EPOCH, as the
# caller gave it, or else the time of the last commit of the sources in
# source_dir, when source_dir is the top of a git work tree (a tarball
# unpacked inside another repository must not take that one's date). Empty
# when there is neither (a source tarball built without SOURCE_DATE_EPOCH):
# the caller then stamps the build's own time.
function(sum_max_source_epoch source_dir result)
  set(${result} "" PARENT_SCOPE)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(${result} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    return()
  endif()
  execute_process(
    COMMAND git -C "${source_dir}" rev-parse --show-toplevel
    OUTPUT_VARIABLE work_tree
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status
    ERROR_QUIET)
  file(REAL_PATH "${source_dir}" source_dir)
  if(NOT status EQUAL 0 OR NOT work_tree STREQUAL source_dir)
    return()
  endif()
  execute_process(
    COMMAND git -C "${source_dir}" log -1 --format=%ct
    OUTPUT_VARIABLE epoch
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status
    ERROR_QUIET)
  if(status EQUAL 0 AND epoch MATCHES "^[0-9]+$")
    set(${result} "${epoch}" PARENT_SCOPE)
  endif()
endfunction()

if(NOT DEFINED PROJECT_SOURCE_DIR)
  # The package's time stamps (the ar members, the tar entries, the files'
  # modification times): the sources' date, read when the package is made
  # so that it follows the checked-out commit.
  sum_max_source_epoch("${CPACK_SUM_MAX_SOURCE_DIR}" epoch)
  if(epoch STREQUAL "")
    message(WARNING "Neither SOURCE_DATE_EPOCH nor a git commit: the package's time stamps "
                    "are the build's")
  else()
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  endif()
  return()
endif()

set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_FILE}")
set(CPACK_SUM_MAX_SOURCE_DIR "${PROJECT_SOURCE_DIR}")

# The date that the manual page shows, YYYY-MM-DD, and the time of the
# Debian changelog's entry of a development version (RFC 2822): the
# sources' date, taken when the build tree is configured. string(TIMESTAMP)
# reads SOURCE_DATE_EPOCH; it is set for these calls when only git gave it.
sum_max_source_epoch("${PROJECT_SOURCE_DIR}" epoch)
if(epoch STREQUAL "")
  message(WARNING "Neither SOURCE_DATE_EPOCH nor a git commit: the manual page shows the "
                  "date of this configuration")
elseif(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  set(epoch_from_git TRUE)
endif()
string(TIMESTAMP SUM_MAX_SOURCE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP SUM_MAX_SOURCE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(epoch_from_git)
  unset(ENV{SOURCE_DATE_EPOCH})
endif()

# Paths: the sources' folder is written as "." wherever a path reaches the
# output (__FILE__, the debug information and its build-id), and so is a
# build folder outside it. The last map given is tried first. GCC's
# link-time optimisation writes the debug information at the link, so the
# link gets the map too (clang's driver does not take it there).
set(prefix_maps "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" NORMALIZE binary_dir_inside)
if(NOT binary_dir_inside)
  list(APPEND prefix_maps "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
endif()
add_compile_options(${prefix_maps})
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_link_options(${prefix_maps})
endif()
