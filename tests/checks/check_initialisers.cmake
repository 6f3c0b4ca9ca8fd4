# SPDX-License-Identifier: MIT
# The library runs no code of its own when it is loaded: no static initialiser in any of its files
# (a file that includes <iostream> gets one), only what the toolchain's start-up files put there.
execute_process(COMMAND nm ${LIBRARY} OUTPUT_VARIABLE nm_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT nm_out MATCHES " T solveInternal\n")
  message(FATAL_ERROR "nm found no symbol table in ${LIBRARY}: cannot look for initialisers")
endif()
string(REGEX MATCHALL "[^ \n]*_GLOBAL__sub_I[^\n]*" initialisers "${nm_out}")
if(initialisers)
  message(FATAL_ERROR "static initialisers in ${LIBRARY}: ${initialisers}")
endif()
message(STATUS "no static initialisers")
