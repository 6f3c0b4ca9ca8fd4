# SPDX-License-Identifier: MIT
# The modules under src/ as targets. quorvane_module(NAME [USES MODULE...] [SOURCES FILE...])
# makes quorvane_NAME_module, an object library of the folder's sources (an interface library when it
# has headers only), whose headers are included as "NAME/file.h" through an include root of its
# own: the build folder's modules/NAME, holding only a link NAME -> src/NAME. A module sees the
# roots of the modules it USES (and of theirs: the edges form no cycle) and no other, so
# including another module's header fails to build.
function(quorvane_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;SOURCES")
  set(root ${PROJECT_BINARY_DIR}/modules/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${name} SYMBOLIC)
  set(target quorvane_${name}_module)
  if(arg_SOURCES)
    add_library(${target} OBJECT ${arg_SOURCES})
    set(scope PUBLIC)
    target_link_libraries(${target} PRIVATE quorvane_flags)
    target_compile_options(${target} PRIVATE -Wconversion)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      # clang's -Wconversion also covers signedness, which gcc's does not; keep one meaning.
      target_compile_options(${target} PRIVATE -Wno-sign-conversion)
    endif()
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${root})
  list(TRANSFORM arg_USES REPLACE "(.+)" "quorvane_\\1_module")
  target_link_libraries(${target} ${scope} quorvane_public_headers ${arg_USES})
endfunction()

# Fails the configuration when a target of this project that compiles or links does not take the
# project's flags (quorvane_flags).
function(quorvane_check_flags)
  set(directories ${PROJECT_SOURCE_DIR})
  while(directories)
    list(POP_FRONT directories directory)
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${subdirectories})
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        get_target_property(libraries ${target} LINK_LIBRARIES)
        if(NOT quorvane_flags IN_LIST libraries)
          message(FATAL_ERROR "target ${target} does not link quorvane_flags")
        endif()
      endif()
    endforeach()
  endwhile()
endfunction()
