# Saved games: writing and loading a slot against zlib alone, and the slot
# titles of a large save.dat.
opal_bench(saves_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/saves_bench.cpp LIBS opal_shell opal_platform_fonts)
target_include_directories(saves_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
