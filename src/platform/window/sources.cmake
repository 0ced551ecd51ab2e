# The picture window. The platform library holds only the adapter that talks to the window
# program; the window itself (SDL2) is shown by grating-window, a program of its own beside the
# program, started once the first prompt is out (window_protocol.h).
target_sources(grating_platform PRIVATE ${CMAKE_CURRENT_LIST_DIR}/window_process_adapter.cpp)

if(NOT GRATING_WINDOW)
  return()
endif()

# The window adapter's code, for the window program and for the tests and benchmarks that use it
# directly. It needs nothing of the program's: the way out after a lost display is handed to it.
find_package(SDL2 REQUIRED)
add_library(grating_window_code OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/surface_pages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_adapter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_input.cpp
)
target_include_directories(grating_window_code PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(grating_window_code PUBLIC SDL2::SDL2)
grating_set_warnings(grating_window_code)

# The window program, single-threaded; built with the program (see src/exercise), beside it in
# the build folder, where the program looks for it. Like the program, it has the C++ runtime
# linked in, so that it loads no C++ library beside SDL2's own. Test builds can make it fail on
# purpose (GRATING_WINDOW_FAULT in its environment); no other build can.
add_executable(grating_window ${CMAKE_CURRENT_LIST_DIR}/window_program.cpp)
target_link_libraries(grating_window PRIVATE grating_window_code ${CMAKE_DL_LIBS})
set_target_properties(grating_window PROPERTIES OUTPUT_NAME grating-window
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
if(GRATING_TESTS)
  target_compile_definitions(grating_window PRIVATE GRATING_WINDOW_FAULTS)
endif()
grating_link_runtime_statically(grating_window)
grating_set_warnings(grating_window)
