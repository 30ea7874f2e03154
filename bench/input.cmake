# Input controls: typing into a memo (per character and per redraw, the
# redraw against memcpy of the memo's area), one slider frame and one gauge
# frame against memcpy of their rectangles.
opal_bench(input_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/input_bench.cpp
           LIBS opal_components opal_imagefiles opal_platform_fonts)
target_include_directories(input_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
