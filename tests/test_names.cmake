# SPDX-License-Identifier: MIT
# The test names of one GoogleTest program, listed twice: they must be the same both times and
# hold no parameter's raw bytes (which hold pointers and so change from run to run).
#   cmake -D PROGRAM=<test program> [-D EMULATOR=<runner;args>] -P test_names.cmake
foreach(run first second)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} --gtest_list_tests
    OUTPUT_VARIABLE ${run} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed: ${status}")
  endif()
endforeach()
if(NOT first STREQUAL second)
  message(FATAL_ERROR "the test names of ${PROGRAM} differ between two runs")
endif()
if(first MATCHES "[0-9]+-byte object <")
  string(REGEX MATCH "[^\n]*[0-9]+-byte object <[^\n]*" line "${first}")
  message(FATAL_ERROR "a test name shows raw bytes; give its parameter a PrintTo:\n${line}")
endif()
