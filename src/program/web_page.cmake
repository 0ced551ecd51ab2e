# The exercise as a web page: grating.html with grating.js and grating.wasm beside it, in the
# build folder. The page (page.html around the program, page.js for the keyboard, the console and
# the picture) comes from src/platform/web; the driver file lies in the program's current folder
# of the in-memory file system, embedded in the program.
set(web_folder ${PROJECT_SOURCE_DIR}/src/platform/web)
set(driver_file ${PROJECT_SOURCE_DIR}/drivers/egavga.driver)
add_executable(grating web_main.cpp)
target_link_libraries(grating PRIVATE grating_exercise grating_web grating_graphics grating_console
  grating_posix)
set_target_properties(grating PROPERTIES SUFFIX .html RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}
  LINK_DEPENDS "${web_folder}/page.html;${web_folder}/page.js;${driver_file}"
  # The link runs emscripten's JavaScript optimiser, which needs Debian's node modules.
  CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=/usr/share/nodejs")
target_link_options(grating PRIVATE
  # Key reads wait for the page without blocking it: the program's stack is put aside meanwhile.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sEXIT_RUNTIME=1
  -sENVIRONMENT=web
  -sMINIFY_HTML=0
  --shell-file ${web_folder}/page.html
  --pre-js ${web_folder}/page.js
  --embed-file ${driver_file}@/EGAVGA.BGI)
grating_set_warnings(grating)
