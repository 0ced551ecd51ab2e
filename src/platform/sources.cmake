target_sources(grating_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/number_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/entry_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/console.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_editor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_end.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph.cpp
  ${CMAKE_CURRENT_LIST_DIR}/font8x8.cpp
  ${CMAKE_CURRENT_LIST_DIR}/driver_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/regular_file.cpp
)
