# sum_max_part_sources(TARGET FILE...): adds to TARGET the files of the
# processor's (or the system's) part that the current directory holds, each
# named after its processor (sum_max_processor) or its decoder. A part that
# lacks one fails the configuration here, by the file's name, rather than at
# the generation of the build with a bare "Cannot find source file".
function(sum_max_part_sources target)
  foreach(file IN LISTS ARGN)
    if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
      file(RELATIVE_PATH path "${CMAKE_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/${file}")
      message(FATAL_ERROR "The processor ${sum_max_processor} has no ${path}, "
                          "one of the files that each processor's part gives")
    endif()
  endforeach()
  target_sources(${target} PRIVATE ${ARGN})
endfunction()
