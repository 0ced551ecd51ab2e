# Checks that the window module needs none of the program's own symbols and that the program
# exports none: what the module needs of the program comes through its entry point.
#   cmake -D NM=<nm> -D PROGRAM=<grating> -D MODULE=<grating-window.so> -P window_module_symbols.cmake
execute_process(COMMAND ${NM} -D --undefined-only ${MODULE}
  OUTPUT_VARIABLE needed RESULT_VARIABLE needed_result)
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
  OUTPUT_VARIABLE offered RESULT_VARIABLE offered_result)
execute_process(COMMAND ${NM} -D --defined-only ${PROGRAM}
  OUTPUT_VARIABLE exported RESULT_VARIABLE exported_result)
if(NOT needed_result EQUAL 0 OR NOT offered_result EQUAL 0 OR NOT exported_result EQUAL 0)
  message(FATAL_ERROR "nm could not read ${MODULE} or ${PROGRAM}")
endif()

# The program's own symbols are those of its namespace (functions, type information, templates
# over its types), in their mangled names, and its C entry points, named grating_.
set(own "([^\n]*7grating|grating_)")
# The listing is understood: the module offers its entry point.
if(NOT offered MATCHES " T grating_create_window_adapter\n")
  message(FATAL_ERROR "the window module's entry point is not among what it offers: nm's "
                      "listing was not understood")
endif()
string(REGEX MATCHALL " U ${own}[^\n]*" wanted "${needed}")
if(wanted)
  message(FATAL_ERROR "the window module needs symbols of the program's: ${wanted}")
endif()
string(REGEX MATCHALL " [TWVBDRuiGS] ${own}[^\n]*" shown "${exported}")
if(shown)
  message(FATAL_ERROR "the program exports symbols of its own: ${shown}")
endif()
message(STATUS "the window module needs nothing of the program's, which exports nothing of its own")
