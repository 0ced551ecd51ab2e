# One set of warnings for every target of the project.
function(grating_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  if(GRATING_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
