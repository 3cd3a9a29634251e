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
# column, row from the top, colour. The rectangle spans columns 10 to 60 and
# rows 8 to 30 counted from the bottom (39 - 30 = 9 to 31 from the top); the
# string's letters are 5 columns and a space wide from column 72, their top
# row on row 30 from the bottom (9 from the top).
set(cases
  "110 5 202020"   # background
  "11 10 3060c0"   # rectangle, near its top left corner
  "59 30 3060c0"   # and its bottom right
  "9 20 202020"    # left of it
  "0 0 ffff00"     # the line's first end point
  "119 39 ffff00"  # and its last
  "72 9 ffffff"    # H, top left
  "73 9 202020"    # the gap in H's top row
  "74 12 ffffff"   # H's bar
  "78 9 ffffff"    # E, top left
  "101 15 202020"  # beside the last O: five letters drawn, no more
  "96 14 ffffff"   # the last O's left edge, one row above its bottom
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
