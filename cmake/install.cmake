# SPDX-License-Identifier: MIT
# Installs the library, the host library, their headers, the command-line host, a CMake package
# (find_package(quorvane) gives quorvane::quorvane and quorvane::host) and a pkg-config file for
# each library (quorvane, quorvane-host).
# Nothing under src/ is installed.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QUORVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quorvane)

# Components, for installing one part (cmake --install --component): runtime and host_runtime
# (the versioned shared objects), dev (headers, development links, CMake and pkg-config files),
# tool. A plain install takes them all.
set_target_properties(quorvane PROPERTIES PUBLIC_HEADER
  "${PROJECT_SOURCE_DIR}/include/quorvane.h;${QUORVANE_GENERATED_INCLUDE_DIR}/quorvane_version.h")
set_target_properties(quorvane_host PROPERTIES
  PUBLIC_HEADER ${PROJECT_SOURCE_DIR}/include/quorvane_host.h)
install(TARGETS quorvane_host EXPORT quorvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT host_runtime NAMELINK_COMPONENT dev
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS quorvane EXPORT quorvaneTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT quorvaneTargets NAMESPACE quorvane:: DESTINATION ${QUORVANE_CMAKE_DIR} COMPONENT dev)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/quorvaneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/quorvaneConfig.cmake INSTALL_DESTINATION ${QUORVANE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quorvaneConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quorvaneConfig.cmake ${PROJECT_BINARY_DIR}/quorvaneConfigVersion.cmake
  DESTINATION ${QUORVANE_CMAKE_DIR} COMPONENT dev)

# The command-line host carries the library's code itself and needs no RUNPATH.
install(TARGETS quorvane_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)

# The .pc files locate the prefix from its own place, so `cmake --install --prefix P` needs no
# reconfiguring.
file(RELATIVE_PATH QUORVANE_PC_TO_PREFIX /p/${CMAKE_INSTALL_LIBDIR}/pkgconfig /p)
string(REGEX REPLACE "/$" "" QUORVANE_PC_TO_PREFIX "${QUORVANE_PC_TO_PREFIX}")
# Both libraries are shared only and link their C++ runtime themselves, so a consumer needs no
# Requires.private or Libs.private; a C program links the host library with a C compiler.
set(pc_names quorvane quorvane-host)
set(pc_descriptions "Threshold secret sharing of an integer (Shamir's scheme over the integers)"
  "The C host interface of quorvane: threshold secret sharing of an integer, for C and FFI hosts")
foreach(pc_name pc_description IN ZIP_LISTS pc_names pc_descriptions)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/quorvane.pc.in ${PROJECT_BINARY_DIR}/${pc_name}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc_name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT dev)
endforeach()
