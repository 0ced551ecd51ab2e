# The web page's console and picture, for the build with emscripten; the page around them
# (page.html, page.js) is linked in by the program (see src/exercise).
target_sources(grating_platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/web_console.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web_picture.cpp
)
