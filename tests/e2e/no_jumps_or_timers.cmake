# SPDX-License-Identifier: MIT
# Checks that a program takes no non-local jump and no timer signal from the C library: nothing
# jumps out of code that is not its own, and no deadline interrupts a call.
#   cmake -D NM=<nm> -D PROGRAM=<program> -P no_jumps_or_timers.cmake
execute_process(COMMAND ${NM} -D --undefined-only ${PROGRAM}
  OUTPUT_VARIABLE needed RESULT_VARIABLE needed_result)
if(NOT needed_result EQUAL 0 OR NOT needed MATCHES " U [a-z_]+@GLIBC")
  message(FATAL_ERROR "nm could not read what ${PROGRAM} takes from the C library")
endif()
string(REGEX MATCHALL " U (_*sigsetjmp|_*setjmp|siglongjmp|_*longjmp[a-z_]*|setitimer|alarm|ualarm|timer_create|timer_settime)@[^\n]*"
       taken "${needed}")
if(taken)
  message(FATAL_ERROR "${PROGRAM} takes ${taken}")
endif()
message(STATUS "${PROGRAM} takes no jump and no timer signal")
