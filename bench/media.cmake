# Sound: mixing 8 buffers a block against SDL's mixer on the same data,
# MIDI loading against a copy of the file, Ogg decoding through our streams
# against the decoder reading from memory.
find_package(SDL2 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
opal_bench(media_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/media_bench.cpp
  LIBS opal_media SDL2::SDL2 PkgConfig::BENCH_VORBISFILE)
