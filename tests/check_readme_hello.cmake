# SPDX-License-Identifier: MIT
# The README shows examples/hello.c in full: its first C block is the file.
# Usage: cmake -DREADME=README.md -DSOURCE=hello.c -P check_readme_hello.cmake
file(READ ${README} readme)
file(READ ${SOURCE} source)
string(FIND "${readme}" "```c\n" start)
if(start LESS 0)
  message(FATAL_ERROR "${README} has no C block")
endif()
math(EXPR start "${start} + 5")
string(SUBSTRING "${readme}" ${start} -1 rest)
string(FIND "${rest}" "```" end)
string(SUBSTRING "${rest}" 0 ${end} shown)
if(NOT shown STREQUAL source)
  message(FATAL_ERROR "the README's first C block is not ${SOURCE}")
endif()
