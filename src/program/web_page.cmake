# SPDX-License-Identifier: MIT
# The exercise as a web page: one file, grating.html, with the program and its WebAssembly in it,
# written to GRATING_WEB_PAGE_FOLDER (the build folder unless set; make web sets build-web, whose
# build files lie in its subfolder build). The page (page.html around the program, page.js for
# the keyboard, the touch keys, the console and the picture) comes from src/platform/web; the
# driver file lies in the program's current folder, a table of files in the page.
set(GRATING_WEB_PAGE_FOLDER ${PROJECT_BINARY_DIR} CACHE PATH "Where the web page is written")
# An earlier build wrote its own files and a three-file page into the page's folder: they go, so
# that the one file to hand out stands alone there.
if(NOT GRATING_WEB_PAGE_FOLDER STREQUAL PROJECT_BINARY_DIR
   AND EXISTS ${GRATING_WEB_PAGE_FOLDER}/CMakeCache.txt)
  file(STRINGS ${GRATING_WEB_PAGE_FOLDER}/CMakeCache.txt earlier_source
       REGEX "^CMAKE_HOME_DIRECTORY:INTERNAL=")
  if(earlier_source STREQUAL "CMAKE_HOME_DIRECTORY:INTERNAL=${PROJECT_SOURCE_DIR}")
    message(STATUS "Removing the earlier build's files from ${GRATING_WEB_PAGE_FOLDER}")
    foreach(earlier CMakeCache.txt CMakeFiles Makefile cmake_install.cmake compile_commands.json
                    CTestTestfile.cmake src drivers bench grating.js grating.wasm bare_page.html
                    bare_page.js bare_page.wasm EGAVGA.BGI)
      file(REMOVE_RECURSE ${GRATING_WEB_PAGE_FOLDER}/${earlier})
    endforeach()
  endif()
endif()
set(web_folder ${PROJECT_SOURCE_DIR}/src/platform/web)
include(${web_folder}/page_keys.cmake)
grating_write_page_keys(${PROJECT_SOURCE_DIR}/src/platform/console/key_table.h
  ${web_folder}/page_key_table.h ${CMAKE_CURRENT_BINARY_DIR}/page_keys.js)
set(driver_file ${PROJECT_SOURCE_DIR}/drivers/egavga.driver)
# The files of the program's current folder in the page, as a script: the driver file's text under
# the name the graphics look for, read by the program through the page (see
# src/platform/web/page_file.cpp).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${driver_file})
file(READ ${driver_file} driver_text)
# As a JavaScript string: the backslash, the quote and the line ends written as escapes.
string(REPLACE "\\" "\\\\" driver_text "${driver_text}")
string(REPLACE "\"" "\\\"" driver_text "${driver_text}")
string(REPLACE "\n" "\\n" driver_text "${driver_text}")
string(REPLACE "\r" "\\r" driver_text "${driver_text}")
# Only what may be on the stack while a key is awaited is made able to put itself aside. The
# memory allocator's one indirect call is the handler for memory running out, which the program
# never sets: no key is ever awaited below it, and without it here everything that allocates
# (strings, vectors) would be made so. One function a line, as the link reads them.
set(asyncify_remove ${CMAKE_CURRENT_BINARY_DIR}/asyncify_remove.txt)
file(CONFIGURE OUTPUT ${asyncify_remove} CONTENT
  "operator new(unsigned long)\nstd::__2::__libcpp_allocate(unsigned long, unsigned long)\n")
set(folder_files ${CMAKE_CURRENT_BINARY_DIR}/folder_files.js)
file(CONFIGURE OUTPUT ${folder_files} CONTENT
  "// The files of the program's current folder: a file's name to its text.\nModule.folderFiles = { \"EGAVGA.BGI\": \"@driver_text@\" };\n"
  @ONLY)
add_executable(grating web_main.cpp)
target_link_libraries(grating PRIVATE grating_exercise grating_screens grating_web grating_graphics
  grating_console grating_program_end grating_rules)
set_target_properties(grating PROPERTIES SUFFIX .html
  RUNTIME_OUTPUT_DIRECTORY ${GRATING_WEB_PAGE_FOLDER}
  LINK_DEPENDS
    "${web_folder}/page.html;${web_folder}/page.js;${CMAKE_CURRENT_BINARY_DIR}/page_keys.js;${folder_files};${asyncify_remove}"
  # The link runs emscripten's JavaScript optimiser, which needs Debian's node modules.
  CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=/usr/share/nodejs")
# What every page of the build is linked with, the benchmark's bare page too: one file that
# fetches nothing, the WebAssembly in it, optimised for size at the link, with the runtime's
# smaller memory allocator.
set(GRATING_WEB_PAGE_OPTIONS -sSINGLE_FILE=1 -sENVIRONMENT=web -sMINIFY_HTML=0 -sEXIT_RUNTIME=1
  -Oz -sMALLOC=emmalloc)
set(GRATING_WEB_PAGE_OPTIONS ${GRATING_WEB_PAGE_OPTIONS} PARENT_SCOPE)
target_link_options(grating PRIVATE ${GRATING_WEB_PAGE_OPTIONS}
  # Key reads wait for the page without blocking it: the program's stack is put aside meanwhile.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sASYNCIFY_IMPORTS=WaitForPageKey
  "SHELL:-sASYNCIFY_REMOVE=@${asyncify_remove}"
  --shell-file ${web_folder}/page.html
  # The program reads its files through the page: the runtime's file system is left out.
  -sFILESYSTEM=0
  # Three scripts before the program's: the option once each (a repeated option is merged).
  "SHELL:--pre-js ${CMAKE_CURRENT_BINARY_DIR}/page_keys.js"
  "SHELL:--pre-js ${folder_files}"
  "SHELL:--pre-js ${web_folder}/page.js")
grating_set_warnings(grating)
