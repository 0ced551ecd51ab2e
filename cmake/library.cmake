# SPDX-License-Identifier: MIT
# A library of the project is one folder of src/. Its users include its headers by their path
# under src/ ("platform/console/console.h"), through an include folder of the library's own that
# holds a link to that one folder: a file can include the headers of its own library and of the
# libraries its library links, and no other. A library of headers alone (no sources) is an
# interface library.
function(grating_add_library name)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(include_root ${PROJECT_BINARY_DIR}/include/${name})
  cmake_path(GET folder PARENT_PATH parent)
  file(MAKE_DIRECTORY ${include_root}/${parent})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_root}/${folder} SYMBOLIC)
  if(ARGN)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${include_root})
    grating_set_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_root})
  endif()
endfunction()
