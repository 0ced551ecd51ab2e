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
# linked in, so that it loads no C++ library beside SDL2's own.
add_executable(grating_window ${CMAKE_CURRENT_LIST_DIR}/window_program.cpp)
# For the tests only, a twin that can be made to fail on purpose (GRATING_WINDOW_FAULT in its
# environment), never installed: the tests put it beside a copy of the program.
if(GRATING_TESTS)
  add_executable(grating_window_with_faults ${CMAKE_CURRENT_LIST_DIR}/window_program.cpp)
  target_compile_definitions(grating_window_with_faults PRIVATE GRATING_WINDOW_FAULTS)
endif()
foreach(target grating_window grating_window_with_faults)
  if(NOT TARGET ${target})
    continue()
  endif()
  target_link_libraries(${target} PRIVATE grating_window_code ${CMAKE_DL_LIBS})
  string(REPLACE "_" "-" name ${target})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name}
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  grating_link_runtime_statically(${target})
  grating_set_warnings(${target})
endforeach()
