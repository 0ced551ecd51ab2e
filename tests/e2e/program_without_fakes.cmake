# SPDX-License-Identifier: MIT
# Checks that the program links nothing of the test stand-ins (tests/support): none of their
# types' symbols is among the program's.
#   cmake -D NM=<nm> -D PROGRAM=<grating> -P program_without_fakes.cmake
execute_process(COMMAND ${NM} ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT symbols MATCHES "7grating9InitGraph")
  message(FATAL_ERROR "nm could not read ${PROGRAM}, or its listing was not understood")
endif()
string(REGEX MATCHALL "[^\n]*7grating(11FakeConsole|11FakeDisplay|13UseFakeConsole)[^\n]*"
       fakes "${symbols}")
if(fakes)
  message(FATAL_ERROR "the program links test stand-ins: ${fakes}")
endif()
message(STATUS "the program links none of the test stand-ins")
