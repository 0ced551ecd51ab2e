# SPDX-License-Identifier: MIT
# Every source file in the named folders, and each of the named files, carries the licence's SPDX
# line in its first two lines (the second for scripts, whose first names their interpreter, and
# for pages, whose first names their kind):
#   cmake -D ROOT=<source folder> -D FOLDERS="a;b" [-D FILES="c;d"] -P spdx_lines.cmake
# Data files whose formats allow no comment (the changelog, the description, the copyright file,
# the driver file) are not sources.
set(patterns *.cpp *.h *.c *.cpp.in *.cmake *.cmake.in CMakeLists.txt *.sh *.py *.1 *.desktop
  *.js *.mjs *.html)
set(globs "")
foreach(folder ${FOLDERS})
  foreach(pattern ${patterns})
    list(APPEND globs "${ROOT}/${folder}/${pattern}")
  endforeach()
endforeach()
file(GLOB_RECURSE files ${globs})
# Installed node modules are not the project's.
list(FILTER files EXCLUDE REGEX "/node_modules/")
list(TRANSFORM FILES PREPEND "${ROOT}/")
set(missing "")
foreach(file ${files} ${FILES})
  file(STRINGS "${file}" head LIMIT_COUNT 2)
  if(NOT head MATCHES "SPDX-License-Identifier: MIT")
    file(RELATIVE_PATH name "${ROOT}" "${file}")
    string(APPEND missing "  ${name}\n")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "no SPDX line (SPDX-License-Identifier: MIT) at the top of:\n${missing}")
endif()
