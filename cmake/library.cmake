# SPDX-License-Identifier: MIT
# A library of the project is one folder of src/. Its users include its headers by their path
# under src/ ("platform/console/console.h"), through an include folder of the library's own that
# holds a link to that one folder: a file can include the headers of its own library and of the
# libraries its library links, and no other. A library's subfolder "internal" holds the headers
# only its own sources see: its users' include folder links each entry of the library's folder but
# that one, and the library alone gets a second include folder that links "internal".
function(grating_add_library name)
  add_library(${name} STATIC ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(include_root ${PROJECT_BINARY_DIR}/include/${name})
  cmake_path(GET folder PARENT_PATH parent)
  file(MAKE_DIRECTORY ${include_root}/${parent})
  if(IS_SYMLINK ${include_root}/${folder})
    file(REMOVE ${include_root}/${folder})
  endif()
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/internal)
    file(MAKE_DIRECTORY ${include_root}/${folder})
    file(GLOB entries RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(entry IN LISTS entries)
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${entry} ${include_root}/${folder}/${entry}
        SYMBOLIC)
    endforeach()
    set(internal_root ${PROJECT_BINARY_DIR}/include-internal/${name})
    file(MAKE_DIRECTORY ${internal_root}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/internal ${internal_root}/${folder}/internal
      SYMBOLIC)
    target_include_directories(${name} PRIVATE ${internal_root})
  else()
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${name} PUBLIC ${include_root})
  grating_set_warnings(${name})
endfunction()
