# SPDX-License-Identifier: MIT
# Runs examples/hello and checks a few pixels of the picture it writes: the
# background, the rectangle, both ends of the line and the string's letters.
# Usage: cmake -DHELLO=hello -DOUT=hello.ppm -P check_hello.cmake
execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${HELLO} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "hello failed: ${rc}")
endif()
file(READ ${OUT} header LIMIT 20)
if(NOT header MATCHES "^(P6\n([0-9]+) ([0-9]+)\n255\n)")
  message(FATAL_ERROR "not a PPM picture: ${OUT}")
endif()
string(LENGTH "${CMAKE_MATCH_1}" start)
set(width ${CMAKE_MATCH_2})
set(height ${CMAKE_MATCH_3})
if(NOT width EQUAL 120 OR NOT height EQUAL 40)
  message(FATAL_ERROR "picture is ${width}x${height}, not 120x40")
endif()
# column, row from the top of the picture, colour. The picture is written
# top row first, the last row in memory, so its rows are the y of the calls:
# the rectangle spans columns 10 to 60 and rows 8 to 30; the string's
# letters are 5 columns and a space wide from column 72, their bottom row on
# row 30 and their top row on 24. The line runs from memory row 0 (the
# picture's bottom row) to memory row 39 (its top).
set(cases
  "110 5 202020"   # background
  "11 9 3060c0"    # rectangle, near its top left corner
  "59 30 3060c0"   # and its bottom right
  "11 7 202020"    # above it
  "11 31 202020"   # below it
  "9 20 202020"    # left of it
  "0 39 ffff00"    # the line's first end point
  "119 0 ffff00"   # and its last
  "72 24 ffffff"   # H, top left
  "73 24 202020"   # the gap in H's top row
  "74 27 ffffff"   # H's bar
  "74 26 202020"   # and the gap above it
  "78 24 ffffff"   # E, top left
  "96 24 202020"   # the last O's rounded top left corner
  "96 29 ffffff"   # its left edge, one row above its bottom
  "101 29 202020"  # beside the last O: five letters drawn, no more
  "102 29 202020"
)
set(failed "")
foreach(c IN LISTS cases)
  separate_arguments(c)
  list(GET c 0 x)
  list(GET c 1 y)
  list(GET c 2 want)
  math(EXPR offset "${start} + (${y} * ${width} + ${x}) * 3")
  file(READ ${OUT} got OFFSET ${offset} LIMIT 3 HEX)
  if(NOT got STREQUAL want)
    list(APPEND failed "(${x}, ${y}) is ${got}, not ${want}")
  endif()
endforeach()
if(failed)
  list(JOIN failed "\n  " f)
  message(FATAL_ERROR "hello.ppm:\n  ${f}")
endif()
