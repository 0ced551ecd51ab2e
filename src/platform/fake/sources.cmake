target_sources(grating_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/text_screen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_console.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_display.cpp
)
