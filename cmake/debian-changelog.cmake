# Writes the Debian changelog of the package from CHANGELOG.md (Keep a
# Changelog): one entry per released version, newest first, its date taken
# as midnight UTC of the version's date, a second later for each earlier
# release of the same day (the entries' times must increase). VERSION is
# the version built: either the latest release, and then the "Unreleased"
# section must have no item, or a development version, whose entry opens
# the changelog with the items of the "Unreleased" section, distribution
# UNRELEASED and the time VERSION_TIME (the sources' date). That VERSION
# sorts between the latest release and the next, .ci/run checks. Run as a
# script:
#   cmake -DINPUT=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=sum-max
#         -DMAINTAINER="Name <address>" -DVERSION=1.2.0~dev
#         -DVERSION_TIME="Wed, 30 Dec 2026 18:00:00 +0000"
#         -P cmake/debian-changelog.cmake
# In CHANGELOG.md a "### Group" heading becomes "  * Group:", a "- item"
# under it "    - item" and the item's indented continuation lines follow
# it at its text's column; backquotes are dropped. So that each line of the
# Debian changelog has at most 80 characters, the lines of CHANGELOG.md
# must have at most 76.
cmake_minimum_required(VERSION 3.25)

foreach(variable INPUT OUTPUT PACKAGE MAINTAINER VERSION VERSION_TIME)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "debian-changelog.cmake: ${variable} is not set")
  endif()
endforeach()

# "Wed, 30 Dec 2026 00:00:SS +0000" for 2026-12-30 and SS seconds: the day
# of the week by Sakamoto's method.
function(rfc2822_date iso seconds result)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" match "${iso}")
  if(NOT match)
    message(FATAL_ERROR "debian-changelog.cmake: not a date: ${iso}")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  math(EXPR day "1${CMAKE_MATCH_3} - 100")
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  list(GET weekdays ${weekday} weekday_name)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET months ${index} month_name)
  if(seconds GREATER 59)
    message(FATAL_ERROR "debian-changelog.cmake: more than 60 releases on ${iso}")
  endif()
  string(LENGTH "${seconds}" digits)
  if(digits EQUAL 1)
    set(seconds "0${seconds}")
  endif()
  set(${result} "${weekday_name}, ${day} ${month_name} ${year} 00:00:${seconds} +0000"
      PARENT_SCOPE)
endfunction()

file(STRINGS "${INPUT}" lines ENCODING UTF-8)

# The released versions and their dates, newest first: is VERSION the
# latest of them, or one after it?
set(released "")
set(release_dates "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## \\[([^]]+)\\]( - ([0-9-]+))?" AND NOT CMAKE_MATCH_1 STREQUAL "Unreleased")
    list(APPEND released "${CMAKE_MATCH_1}")
    list(APPEND release_dates "${CMAKE_MATCH_3}")
  endif()
endforeach()
if(released STREQUAL "")
  message(FATAL_ERROR "debian-changelog.cmake: ${INPUT} has no released version")
endif()
list(FIND released "${VERSION}" version_index)
if(version_index GREATER 0)
  list(GET released 0 latest)
  message(FATAL_ERROR "debian-changelog.cmake: ${VERSION} is older than the latest release, "
                      "${latest}")
endif()
if(version_index EQUAL 0)
  set(development FALSE)
else()
  set(development TRUE)
endif()

set(text "")
set(version "")
set(skipping TRUE)

macro(close_entry)
  if(NOT version STREQUAL "")
    string(APPEND text "\n -- ${MAINTAINER}  ${date}\n")
    set(version "")
  endif()
endmacro()

foreach(line IN LISTS lines)
  # file(STRINGS) keeps a semicolon as "\;" in the list element.
  string(REPLACE "\\;" ";" line "${line}")
  if(line MATCHES "^## \\[([^]]+)\\]( - ([0-9-]+))?")
    close_entry()
    if(CMAKE_MATCH_1 STREQUAL "Unreleased")
      if(development)
        # The development version's entry: what is not released yet.
        set(skipping FALSE)
        set(version "${VERSION}")
        set(date "${VERSION_TIME}")
        list(GET released 0 latest)
        string(APPEND text "${PACKAGE} (${version}) UNRELEASED; urgency=medium\n\n"
               "  * Not released: the development version after ${latest}.\n")
      else()
        set(skipping TRUE)
        set(unreleased_of_release TRUE)
      endif()
      continue()
    endif()
    if(NOT CMAKE_MATCH_3)
      message(FATAL_ERROR "debian-changelog.cmake: version ${CMAKE_MATCH_1} has no date")
    endif()
    set(skipping FALSE)
    set(version "${CMAKE_MATCH_1}")
    # One second for each older release of the same day, later in the list.
    set(release_date "${CMAKE_MATCH_3}")
    list(FIND released "${version}" index)
    list(LENGTH release_dates count)
    set(older_same_day 0)
    math(EXPR older "${index} + 1")
    while(older LESS count)
      list(GET release_dates ${older} older_date)
      if(older_date STREQUAL release_date)
        math(EXPR older_same_day "${older_same_day} + 1")
      endif()
      math(EXPR older "${older} + 1")
    endwhile()
    rfc2822_date("${release_date}" ${older_same_day} date)
    if(NOT text STREQUAL "")
      string(APPEND text "\n")
    endif()
    string(APPEND text "${PACKAGE} (${version}) unstable; urgency=medium\n")
    set(first_group TRUE)
    continue()
  endif()
  if(unreleased_of_release AND skipping AND line MATCHES "^- ")
    message(FATAL_ERROR "debian-changelog.cmake: ${VERSION} is a release, but CHANGELOG.md "
                        "lists unreleased changes: a development version is built")
  endif()
  if(skipping OR line MATCHES "^\\[[^]]+\\]: ")
    continue()
  endif()
  string(REPLACE "`" "" line "${line}")
  if(line MATCHES "^### (.+)$")
    string(APPEND text "\n  * ${CMAKE_MATCH_1}:\n")
  elseif(line MATCHES "^- (.+)$")
    string(APPEND text "    - ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  (.+)$")
    string(APPEND text "      ${CMAKE_MATCH_1}\n")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "debian-changelog.cmake: a line that is no heading or item: ${line}")
  endif()
endforeach()
close_entry()
file(WRITE "${OUTPUT}" "${text}")
