# SPDX-License-Identifier: MIT
# Every option of the build is named, as -DOPTION=, in the README's list of build options.
# Usage: cmake -DSOURCE_DIR=... -P check_build_options.cmake
file(STRINGS ${SOURCE_DIR}/CMakeLists.txt options REGEX "^option\\(")
file(READ ${SOURCE_DIR}/README.md readme)
set(missing "")
foreach(line IN LISTS options)
  string(REGEX REPLACE "^option\\(([A-Za-z0-9_]+) .*" "\\1" option "${line}")
  string(FIND "${readme}" "-D${option}=" at)
  if(at EQUAL -1)
    list(APPEND missing ${option})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "README.md does not name the build options ${missing}")
endif()
list(LENGTH options count)
message(STATUS "README.md names all ${count} build options")
