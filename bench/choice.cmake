# Menus and labels: a menu frame against memcpy of its area, a label
# rebuild against FreeType rendering the same glyphs.
find_package(Freetype QUIET)
if(FREETYPE_FOUND)
  opal_bench(choice_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/choice_bench.cpp
             LIBS opal_components opal_imagefiles opal_platform_fonts Freetype::Freetype)
  target_include_directories(choice_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests)
else()
  message(STATUS "FreeType not found: choice_bench is not built")
endif()
