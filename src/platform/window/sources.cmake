# The picture window. The platform library holds only the loader; the window adapter and SDL2 are
# in a module of their own, grating-window.so beside the program, loaded at the first picture.
target_sources(grating_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/deferred_window_adapter.cpp)
target_link_libraries(grating_platform PRIVATE ${CMAKE_DL_LIBS})

if(NOT GRATING_WINDOW)
  return()
endif()

# The window adapter's code, for the module and for the tests and benchmarks that use it directly.
# It needs nothing of the program's: the way out after a lost display is handed to it.
find_package(SDL2 REQUIRED)
add_library(grating_window_code OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/surface_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_adapter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_input.cpp
)
target_include_directories(grating_window_code PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(grating_window_code PUBLIC SDL2::SDL2)
set_target_properties(grating_window_code PROPERTIES POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
grating_set_warnings(grating_window_code)

# The module: one exported entry point (window_module.h), everything else hidden; its own symbols
# are bound as it loads, so that one the program lacks fails the load. Built with the program (see
# src/exercise), beside it in the build folder, where the program looks for it.
add_library(grating_window MODULE ${CMAKE_CURRENT_LIST_DIR}/window_module.cpp)
target_link_libraries(grating_window PRIVATE grating_window_code)
set_target_properties(grating_window PROPERTIES PREFIX "" OUTPUT_NAME grating-window SUFFIX .so
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
  CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_options(grating_window PRIVATE LINKER:-z,now)
# Like the program, the module has the C++ runtime linked in (and offers none of it), so that
# loading it loads no C++ library beside SDL2's own.
grating_link_runtime_statically(grating_window)
target_link_options(grating_window PRIVATE LINKER:--exclude-libs,ALL)
grating_set_warnings(grating_window)
