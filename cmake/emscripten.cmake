# SPDX-License-Identifier: MIT
# The web build's toolchain: emscripten's own, from wherever the installed emscripten keeps it.
find_program(GRATING_EM_CONFIG em-config)
if(NOT GRATING_EM_CONFIG)
  message(FATAL_ERROR "emscripten is not installed (em-config not found): make web installs it")
endif()
execute_process(COMMAND ${GRATING_EM_CONFIG} EMSCRIPTEN_ROOT OUTPUT_VARIABLE emscripten_root
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")
  message(FATAL_ERROR "em-config names no emscripten with its CMake toolchain: '${emscripten_root}'")
endif()
include("${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")
