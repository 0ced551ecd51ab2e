# SPDX-License-Identifier: MIT
# The harness that drives a built program from outside (a command in a pseudo-terminal and the
# screen model its output is replayed into), for the end-to-end tests and the benchmarks alike;
# made once, by whichever folder comes first.
include_guard(GLOBAL)
add_library(grating_e2e_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/pty_session.cpp ${CMAKE_CURRENT_LIST_DIR}/virtual_terminal.cpp)
target_include_directories(grating_e2e_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# The screen model writes its rows with the program's own UTF-8 encoder (platform/cp866.h).
target_link_libraries(grating_e2e_support PRIVATE grating_text)
target_link_libraries(grating_e2e_support PUBLIC util)
grating_set_warnings(grating_e2e_support)
