# Video: a picture decoded by our decoder and copied into a pixel buffer,
# against FFmpeg's own decode and sws_scale of the same file.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
opal_bench(video_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/video_bench.cpp
  LIBS opal_platform_video opal_raster PkgConfig::BENCH_FFMPEG)
