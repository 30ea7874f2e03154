# Saved games: a slot entry and the status entry loaded into a live game.
foreach(target save_slot_fuzz save_status_fuzz)
  opal_fuzz(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${target}.cpp opal_shell opal_platform_fonts)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
endforeach()
