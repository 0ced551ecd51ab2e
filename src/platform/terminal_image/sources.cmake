# Pictures inside the terminal: sixel and the kitty graphics protocol.
find_package(ZLIB REQUIRED)
target_sources(grating_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/base64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sixel_encoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kitty_encoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_probe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_placement.cpp
  ${CMAKE_CURRENT_LIST_DIR}/terminal_image_adapter.cpp
)
target_link_libraries(grating_platform PRIVATE ZLIB::ZLIB)
