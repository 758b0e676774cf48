# Run with cmake -P from the project's top: a part without its
# floating-point file fails, naming the file.
set(sum_max_processor new_processor)
include(cmake/part_sources.cmake)
sum_max_part_sources(runtime runtime/floating_point_${sum_max_processor}.cpp)
