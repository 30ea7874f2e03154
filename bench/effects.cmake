# The effects: a fire step per cell beside memcpy of the grid, a frame of
# 2000 particles, the wave's Draw of a 1280 × 720 picture beside a plain
# Draw and memcpy.
opal_bench(effects_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/effects_bench.cpp
  LIBS opal_components opal_scenario opal_imagefiles)
target_include_directories(effects_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
