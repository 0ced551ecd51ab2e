# SPDX-License-Identifier: MIT
# A library of the project is one folder of src/. Its users include its headers by their path
# under src/ ("platform/console/console.h"), through an include folder of the library's own that
# holds a link to that one folder: a file can include the headers of its own library and of the
# libraries its library links, and no other. A library of headers alone (no sources) is an
# interface library.
#
# The headers in the folder's internal/ are the library's own: its users' include folder links
# every entry of the folder but that one, and only the library itself (and the tests that
# grating_see_internal_headers names) has an include folder with the whole of it.
function(grating_add_library name)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(include_root ${PROJECT_BINARY_DIR}/include/${name})
  set(internal_root ${PROJECT_BINARY_DIR}/include-internal/${name})
  cmake_path(GET folder PARENT_PATH parent)
  file(REMOVE_RECURSE ${include_root}/${folder} ${internal_root})
  file(MAKE_DIRECTORY ${include_root}/${parent})
  if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/internal)
    file(MAKE_DIRECTORY ${include_root}/${folder} ${internal_root}/${parent})
    file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
      ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(REMOVE_ITEM entries internal)
    foreach(entry IN LISTS entries)
      file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${entry} ${include_root}/${folder}/${entry}
        SYMBOLIC)
    endforeach()
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${internal_root}/${folder} SYMBOLIC)
  else()
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${include_root}/${folder} SYMBOLIC)
  endif()
  if(ARGN)
    add_library(${name} STATIC ${ARGN})
    target_include_directories(${name} PUBLIC ${include_root})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/internal)
      target_include_directories(${name} BEFORE PRIVATE ${internal_root})
    endif()
    grating_set_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_root})
  endif()
endfunction()

# A test of a library's inner parts sees its internal headers too:
#   grating_see_internal_headers(<test target> <library>)
function(grating_see_internal_headers target library)
  target_include_directories(${target} BEFORE PRIVATE
    ${PROJECT_BINARY_DIR}/include-internal/${library})
  set_property(TARGET ${target} APPEND PROPERTY GRATING_SEES_INTERNAL_HEADERS ${library})
endfunction()
