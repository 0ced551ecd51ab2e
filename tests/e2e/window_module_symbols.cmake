# Checks that the program exports every symbol of its own that the window module takes from it:
# the program links its libraries statically, so an object that the program itself does not use
# would be missing and the module would not load.
#   cmake -D NM=<nm> -D PROGRAM=<grating> -D MODULE=<grating-window.so> -P window_module_symbols.cmake
execute_process(COMMAND ${NM} -D --undefined-only ${MODULE}
  OUTPUT_VARIABLE needed RESULT_VARIABLE needed_result)
execute_process(COMMAND ${NM} -D --defined-only ${PROGRAM}
  OUTPUT_VARIABLE exported RESULT_VARIABLE exported_result)
if(NOT needed_result EQUAL 0 OR NOT exported_result EQUAL 0)
  message(FATAL_ERROR "nm could not read ${MODULE} or ${PROGRAM}")
endif()

# The program's own symbols are those of its namespace (functions, type information, templates
# over its types), in their mangled names.
string(REGEX MATCHALL "U [^\n]*7grating[^\n]*" wanted "${needed}")
if(NOT wanted)
  message(FATAL_ERROR "no symbol of the program's among what ${MODULE} needs: nm's listing was "
                      "not understood")
endif()
set(missing "")
foreach(entry IN LISTS wanted)
  string(SUBSTRING "${entry}" 2 -1 symbol)
  string(REGEX MATCH " [TWVBDR] ${symbol}\n" found "${exported}")
  if(NOT found)
    list(APPEND missing "${symbol}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "the program does not export what the window module needs: ${missing}")
endif()
list(LENGTH wanted count)
message(STATUS "the program exports all ${count} symbols of its own that the module needs")
