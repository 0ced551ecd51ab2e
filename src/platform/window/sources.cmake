find_package(SDL2 REQUIRED)
target_sources(grating_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/window_adapter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_input.cpp
)
target_link_libraries(grating_platform PRIVATE SDL2::SDL2)
