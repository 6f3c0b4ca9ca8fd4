# SPDX-License-Identifier: MIT
# The version of project() reaches the code through a generated header, installed beside the
# public ones, and the shared objects through their SONAME (quorvane_shared_object):
# libX.so.MAJOR names the ABI, the real file libX.so.MAJOR.MINOR.PATCH, and libX.so is the link
# for -lX and dlopen.
set(QUORVANE_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/quorvane_version.h.in
  ${QUORVANE_GENERATED_INCLUDE_DIR}/quorvane_version.h @ONLY)
