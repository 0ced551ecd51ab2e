# SPDX-License-Identifier: MIT
# The harness that drives a built program from outside (a command in a pseudo-terminal and the
# screen model its output is replayed into, its windows read back through an X connection of its
# own, a small program over the terminal console), for the end-to-end tests, the platform tests
# and the benchmarks alike (tests/support/CMakeLists.txt includes it). Its headers are included as
# "support/...".
include_guard(GLOBAL)
add_library(grating_harness STATIC
  ${CMAKE_CURRENT_LIST_DIR}/pty_session.cpp ${CMAKE_CURRENT_LIST_DIR}/virtual_terminal.cpp)
target_include_directories(grating_harness PUBLIC ${PROJECT_SOURCE_DIR}/tests)
# The screen model writes its rows with the program's own UTF-8 encoder (platform/cp866.h).
target_link_libraries(grating_harness PRIVATE grating_text)
target_link_libraries(grating_harness PUBLIC util)
grating_set_warnings(grating_harness)

# The program's windows found, read back and closed through an X connection of the harness's own.
find_package(X11)
if(TARGET X11::X11)
  add_library(grating_harness_x11 STATIC ${CMAKE_CURRENT_LIST_DIR}/window_x11.cpp)
  target_link_libraries(grating_harness_x11 PUBLIC grating_harness X11::X11)
  grating_set_warnings(grating_harness_x11)
endif()

# A small program over the terminal console, for the ways out that the exercise cannot be made
# to take (crash signals, a thrown exception).
add_executable(terminal_probe ${CMAKE_CURRENT_LIST_DIR}/terminal_probe.cpp)
target_link_libraries(terminal_probe PRIVATE grating_terminal grating_console grating_posix
  grating_program_end)
grating_set_warnings(terminal_probe)
