target_sources(grating_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/key_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_charset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_console.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_restore.cpp
)
