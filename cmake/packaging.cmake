# SPDX-License-Identifier: MIT
# Debian packages through CPack, one per install component: the runtime libraries named by their
# SONAME, the -dev package, the tool and the Python host. scripts/package.sh builds them for /usr.
# The Debian files (copyright, changelog, lintian overrides) are installed only into the packages,
# never by a plain `cmake --install`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "quorvane authors <quorvane@quorvane.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_STRIP_FILES ON)
set(QUORVANE_DEB_VERSION ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(QUORVANE_DEB_DIR ${PROJECT_BINARY_DIR}/debian)

# The Debian changelog's date is the release's date in CHANGELOG.md, so a release needs its entry.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md release_line
  REGEX "^## \\[${PROJECT_VERSION}\\] - [0-9]+-[0-9]+-[0-9]+$")
if(NOT release_line)
  message(FATAL_ERROR "CHANGELOG.md has no line '## [${PROJECT_VERSION}] - YYYY-MM-DD'")
endif()
string(REGEX REPLACE ".* - " "" release_date "${release_line}")
execute_process(COMMAND date -u -R -d "${release_date} 00:00:00"
  OUTPUT_VARIABLE QUORVANE_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${QUORVANE_DEB_DIR}/changelog @ONLY)
execute_process(COMMAND gzip -9n -c ${QUORVANE_DEB_DIR}/changelog
  OUTPUT_FILE ${QUORVANE_DEB_DIR}/changelog.Debian.gz COMMAND_ERROR_IS_FATAL ANY)

# The machine-readable copyright file takes the notice and the text from LICENSE.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(QUORVANE_LICENSE_TEXT "")
foreach(line IN LISTS license_lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(QUORVANE_COPYRIGHT "${CMAKE_MATCH_1}")
  elseif(NOT line MATCHES "^MIT License$")
    if(line STREQUAL "")
      set(line ".")
    endif()
    string(APPEND QUORVANE_LICENSE_TEXT " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" QUORVANE_LICENSE_TEXT "${QUORVANE_LICENSE_TEXT}")
string(STRIP "${QUORVANE_LICENSE_TEXT}" QUORVANE_LICENSE_TEXT)
set(QUORVANE_LICENSE_TEXT " ${QUORVANE_LICENSE_TEXT}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${QUORVANE_DEB_DIR}/copyright @ONLY)

set(QUORVANE_SUMMARY "threshold secret sharing of an integer")
set(QUORVANE_ABOUT [=[
quorvane splits an integer secret into n share files, any t of which give it
back, with Shamir's polynomial scheme computed over the integers.
.
The shares are not information-theoretically hiding and the random numbers
come from the C library's rand(): keep every share file private.]=])

# quorvane_package(COMPONENT NAME SECTION SYNOPSIS [DEPENDS text] [OVERRIDES line...]): the package
# of one component, with its copyright, changelog and lintian overrides (the common ones and its
# own OVERRIDES lines).
function(quorvane_package component name section synopsis)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "DEPENDS;ARCHITECTURE" "OVERRIDES")
  string(TOUPPER ${component} c)
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${name} PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_DESCRIPTION "${QUORVANE_SUMMARY} - ${synopsis}\n${QUORVANE_ABOUT}" PARENT_SCOPE)
  if(arg_DEPENDS)
    set(CPACK_DEBIAN_${c}_PACKAGE_DEPENDS "${arg_DEPENDS}" PARENT_SCOPE)
  endif()
  if(arg_ARCHITECTURE)
    set(CPACK_DEBIAN_${c}_PACKAGE_ARCHITECTURE ${arg_ARCHITECTURE} PARENT_SCOPE)
  endif()
  install(FILES ${QUORVANE_DEB_DIR}/copyright ${QUORVANE_DEB_DIR}/changelog.Debian.gz
    DESTINATION share/doc/${name} COMPONENT ${component} EXCLUDE_FROM_ALL)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/debian/lintian-overrides.in
    ${QUORVANE_DEB_DIR}/${name}.lintian-overrides @ONLY)
  foreach(line IN LISTS arg_OVERRIDES)
    file(APPEND ${QUORVANE_DEB_DIR}/${name}.lintian-overrides "${line}\n")
  endforeach()
  install(FILES ${QUORVANE_DEB_DIR}/${name}.lintian-overrides DESTINATION share/lintian/overrides
    RENAME ${name} COMPONENT ${component} EXCLUDE_FROM_ALL)
  set(components ${QUORVANE_PACKAGED_COMPONENTS})
  list(APPEND components ${component})
  set(QUORVANE_PACKAGED_COMPONENTS ${components} PARENT_SCOPE)
endfunction()

# Runtime packages carry one shared object each (the install components of cmake/install.cmake)
# and tell the loader's cache about it.
set(runtime_packages "")
set(libraries quorvane quorvane_host)
set(library_components runtime host_runtime)
foreach(library component IN ZIP_LISTS libraries library_components)
  get_target_property(output ${library} OUTPUT_NAME)
  if(NOT output)
    set(output ${library})
  endif()
  set(package lib${output}${PROJECT_VERSION_MAJOR})
  quorvane_package(${component} ${package} libs "lib${output} shared library")
  string(TOUPPER ${component} c)
  set(CPACK_DEBIAN_${c}_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
  set(${library}_package "${package} (= ${QUORVANE_DEB_VERSION})")
  list(APPEND runtime_packages "${${library}_package}")
  # dpkg-shlibdeps finds the built libraries that the packaged programs load here.
  get_target_property(built_in ${library} BINARY_DIR)
  list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${built_in})
endforeach()
list(JOIN runtime_packages ", " runtime_depends)

quorvane_package(dev libquorvane-dev libdevel "development files" DEPENDS "${runtime_depends}")

# The tool needs a runtime package only while it links that shared library (dpkg-shlibdeps finds
# no shlibs file for a library of this build).
get_target_property(tool_links quorvane_tool LINK_LIBRARIES)
set(tool_depends "")
foreach(library IN ITEMS quorvane quorvane_host)
  if(library IN_LIST tool_links)
    list(APPEND tool_depends "${${library}_package}")
  endif()
endforeach()
list(JOIN tool_depends ", " tool_depends)
set(tool_overrides "")
if(quorvane_tool_objects IN_LIST tool_links)
  set(tool_overrides
    "# A static position-independent executable (so that a run loads nothing), not a library."
    "quorvane: shared-library-lacks-prerequisites [usr/bin/quorvane]")
endif()
quorvane_package(tool quorvane utils "command-line tool" DEPENDS "${tool_depends}"
  OVERRIDES ${tool_overrides})

# The Python host is pure Python over the host library through ctypes.
quorvane_package(python python3-quorvane python "Python 3 module" ARCHITECTURE all
  DEPENDS "python3, ${quorvane_host_package}")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/bindings/python/quorvane DESTINATION lib/python3/dist-packages
  COMPONENT python EXCLUDE_FROM_ALL PATTERN __pycache__ EXCLUDE)

set(CPACK_COMPONENTS_ALL ${QUORVANE_PACKAGED_COMPONENTS})
include(CPack)
