# SPDX-License-Identifier: MIT
# The version of project() is the one every host package states, where the package's format
# makes it write one down (npm's package.json, a static version in pyproject.toml, the Debian
# changelog).
# Usage: cmake -DVERSION=X.Y.Z -DSOURCE_DIR=... -P check_versions.cmake
set(package_json ${SOURCE_DIR}/bindings/node/package.json)
if(EXISTS ${package_json})
  file(READ ${package_json} json)
  string(JSON node_version GET "${json}" version)
  if(NOT node_version STREQUAL VERSION)
    message(FATAL_ERROR "bindings/node/package.json has version ${node_version}, the project ${VERSION}")
  endif()
endif()
set(pyproject ${SOURCE_DIR}/bindings/python/pyproject.toml)
if(EXISTS ${pyproject})
  file(STRINGS ${pyproject} lines REGEX "^version *= *\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^version *= *\"([^\"]*)\".*" "\\1" python_version "${line}")
    if(NOT python_version STREQUAL VERSION)
      message(FATAL_ERROR "bindings/python/pyproject.toml has version ${python_version}, the project ${VERSION}")
    endif()
  endforeach()
endif()
# The Debian packages' version is the project's with a Debian revision.
set(debian_changelog ${SOURCE_DIR}/debian/changelog)
if(EXISTS ${debian_changelog})
  file(STRINGS ${debian_changelog} first LIMIT_COUNT 1)
  if(NOT first MATCHES "^quorvane \\(([^)-]*)-[0-9]+\\) ")
    message(FATAL_ERROR "debian/changelog starts with '${first}', not 'quorvane (VERSION-REVISION) ...'")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR "debian/changelog has version ${CMAKE_MATCH_1}, the project ${VERSION}")
  endif()
endif()
