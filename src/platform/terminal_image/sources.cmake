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
# A shared zlib is loaded when the first picture is compressed, not with the program: only kitty
# pictures need it. A static one (the cross build's) is linked in.
if(ZLIB_LIBRARY MATCHES "\\.a$")
  target_link_libraries(grating_platform PRIVATE ZLIB::ZLIB)
else()
  target_include_directories(grating_platform PRIVATE ${ZLIB_INCLUDE_DIRS})
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/kitty_encoder.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS GRATING_ZLIB_AT_FIRST_USE)
  target_link_libraries(grating_platform PRIVATE ${CMAKE_DL_LIBS})
endif()
