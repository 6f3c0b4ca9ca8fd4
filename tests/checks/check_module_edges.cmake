# SPDX-License-Identifier: MIT
# Which module may include which: a header of a module that another does not use is not found
# when that other includes it, and one of a module it uses is. Builds quorvane as a subproject
# (tests/module_edges), where it also must not build its tests.
# Usage: cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DGENERATOR=... -DCXX=... -P check_module_edges.cmake
cmake_policy(VERSION 3.20)
set(forbidden
  common:dealing/bounds.h
  boundary:dealing/deal.h boundary:reconstruction/interpolation.h boundary:host/host_error.h
  dealing:reconstruction/exact.h dealing:host/share_reader.h
  reconstruction:dealing/bounds.h reconstruction:dealing/share_format.h
  reconstruction:verification/consistency.h reconstruction:host/recovery.h
  dealing:verification/consistency.h verification:host/recovery.h share_files:dealing/deal.h)
set(allowed
  boundary:common/rows.h dealing:common/secret_memory.h dealing:dealing/bounds.h
  reconstruction:common/checked.h reconstruction:reconstruction/interpolation.h
  host:common/secret_memory.h host:share_files/staging.h host:reconstruction/exact.h
  dealing:share_files/names.h
  host:host/share_reader.h verification:dealing/bounds.h verification:reconstruction/newton.h
  host:verification/consistency.h)

set(probes ${forbidden} ${allowed})
# A fresh build each time: a cached option would hide the default being checked.
file(REMOVE_RECURSE ${BUILD_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/module_edges -B ${BUILD_DIR}
    -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} -DQUORVANE_DIR=${SOURCE_DIR} "-DPROBES=${probes}"
  OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "configuring quorvane as a subproject failed")
endif()
file(STRINGS ${BUILD_DIR}/CMakeCache.txt tests_option REGEX "^QUORVANE_BUILD_TESTS:BOOL=")
if(NOT tests_option STREQUAL "QUORVANE_BUILD_TESTS:BOOL=OFF")
  message(FATAL_ERROR "as a subproject quorvane builds its tests (${tests_option})")
endif()

set(index 0)
set(wrong "")
foreach(probe IN LISTS probes)
  string(REPLACE ":" ";" parts ${probe})
  list(GET parts 1 header)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target probe_${index}
    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE failed)
  if(probe IN_LIST forbidden)
    # gcc: "HEADER: No such file or directory"; clang: "'HEADER' file not found".
    if(NOT failed OR NOT output MATCHES "${header}('? file not found|: No such file)")
      string(APPEND wrong "\n  ${probe} is included, or fails for another reason:\n${output}")
    endif()
  elseif(failed)
    string(APPEND wrong "\n  ${probe} is refused:\n${output}")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
if(wrong)
  message(FATAL_ERROR "module edges not as declared:${wrong}")
endif()
list(LENGTH forbidden refused)
list(LENGTH allowed included)
message(STATUS "${refused} forbidden includes refused, ${included} allowed ones built")
