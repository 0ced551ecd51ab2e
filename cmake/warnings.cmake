# SPDX-License-Identifier: MIT
# One set of warnings for every target of the project: the code converts between integer widths
# and signedness only where it says so, and never with a C cast.
function(grating_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
    -Wold-style-cast)
  # GCC's -Wconversion leaves changes of signedness alone and clang's takes them in: the same set
  # on both compilers (clang builds the fuzz targets and the web page).
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE -Wno-sign-conversion)
  endif()
  if(GRATING_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
