# SPDX-License-Identifier: MIT
# The library exports exactly the listed names: the dynamic symbol table of
# an ELF library (nm -D), the export name table of a DLL (objdump -p), or the
# global symbols of default visibility defined in an ELF static library
# (readelf -s): everything else stays hidden in a program or library that
# links it in.
# Usage: cmake -DNM=nm -DOBJDUMP=objdump -DREADELF=readelf -DWINDOWS=0|1
#              -DSTATIC=0|1 -DLIB=library -DEXPECTED=exports.txt -P check_exports.cmake
# Runs a tool on the library into `out`; a tool that fails stops the check.
function(dump tool)
  execute_process(COMMAND ${tool} ${ARGN} ${LIB} OUTPUT_VARIABLE output RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${tool} failed on ${LIB}")
  endif()
  set(out "${output}" PARENT_SCOPE)
endfunction()

set(found "")
if(STATIC AND WINDOWS)
  message(STATUS "a static Windows library has no export table to check")
  return()
elseif(STATIC)
  dump(${READELF} -sW)
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  foreach(line IN LISTS lines)
    # Num: Value Size Type Bind Vis Ndx Name
    if(line MATCHES "^ *[0-9]+: [0-9a-f]+ +[0-9]+ [A-Z]+ +(GLOBAL|WEAK) +DEFAULT +([0-9A-Z]+) (.+)$"
       AND NOT CMAKE_MATCH_2 STREQUAL "UND")
      list(APPEND found "${CMAKE_MATCH_3}")
    endif()
  endforeach()
elseif(WINDOWS)
  dump(${OBJDUMP} -p)
  # The name table follows its heading, one "[ordinal] name" line each.
  string(REGEX REPLACE ".*\\[Ordinal/Name Pointer\\] Table[^\n]*\n" "" names "${out}")
  string(REGEX MATCHALL "[^\n]+" lines "${names}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*\\[ *[0-9]+\\] ([^ ]+)$")
      break()
    endif()
    list(APPEND found "${CMAKE_MATCH_1}")
  endforeach()
else()
  dump(${NM} -D --defined-only)
  string(REGEX MATCHALL "[^\n]+" lines "${out}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* " "" name "${line}")
    list(APPEND found "${name}")
  endforeach()
endif()
list(SORT found)
file(STRINGS ${EXPECTED} want)
list(SORT want)
if(NOT found STREQUAL want)
  list(JOIN found "\n  " f)
  list(JOIN want "\n  " w)
  message(FATAL_ERROR "exported:\n  ${f}\nexpected:\n  ${w}")
endif()
list(LENGTH found n)
message(STATUS "${n} exports, as expected")
