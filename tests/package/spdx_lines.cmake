# SPDX-License-Identifier: MIT
# Every source file in the named folders carries the licence's SPDX line in its first two lines
# (the second for scripts, whose first names their interpreter):
#   cmake -D ROOT=<source folder> -D FOLDERS="a;b" -P spdx_lines.cmake
# Data files whose formats allow no comment (the changelog, the description, the copyright file,
# the driver file) are not sources.
set(patterns *.cpp *.h *.cpp.in *.cmake *.cmake.in CMakeLists.txt *.sh *.py *.1 *.desktop)
set(missing "")
foreach(folder ${FOLDERS})
  set(globs)
  foreach(pattern ${patterns})
    list(APPEND globs "${ROOT}/${folder}/${pattern}")
  endforeach()
  file(GLOB_RECURSE files ${globs})
  foreach(file ${files})
    file(STRINGS "${file}" head LIMIT_COUNT 2)
    if(NOT head MATCHES "SPDX-License-Identifier: MIT")
      file(RELATIVE_PATH name "${ROOT}" "${file}")
      string(APPEND missing "  ${name}\n")
    endif()
  endforeach()
endforeach()
if(missing)
  message(FATAL_ERROR "no SPDX line (SPDX-License-Identifier: MIT) at the top of:\n${missing}")
endif()
