opal_bench(film_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/film_bench.cpp LIBS opal_film)
opal_bench(film_play_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/film_play_bench.cpp LIBS opal_film)
