# SPDX-License-Identifier: MIT
# The version in gfx/gfx.h is the changelog's newest release, with its date:
# "## 1.2.3 (2026-01-31)". An "## Unreleased" section may stand above it.
# Usage: cmake -DHEADER=gfx/gfx.h -DCHANGELOG=CHANGELOG.md -P check_changelog.cmake
file(STRINGS ${HEADER} lines REGEX "^#define GFX_VERSION_(MAJOR|MINOR|PATCH) +[0-9]+$")
set(version "")
foreach(part MAJOR MINOR PATCH)
  if(NOT lines MATCHES "GFX_VERSION_${part} +([0-9]+)")
    message(FATAL_ERROR "${HEADER} does not define GFX_VERSION_${part}")
  endif()
  list(APPEND version ${CMAKE_MATCH_1})
endforeach()
list(JOIN version "." version)
file(STRINGS ${CHANGELOG} headings REGEX "^## ")
list(FILTER headings EXCLUDE REGEX "^## Unreleased$")
if(NOT headings)
  message(FATAL_ERROR "${CHANGELOG} has no release")
endif()
list(GET headings 0 newest)
string(REPLACE "." "[.]" pattern "${version}")
if(NOT newest MATCHES "^## ${pattern} \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
  message(FATAL_ERROR "the newest release in ${CHANGELOG} is '${newest}', "
                      "not '## ${version} (YYYY-MM-DD)' as gfx/gfx.h says")
endif()
if(CMAKE_MATCH_2 LESS 1 OR CMAKE_MATCH_2 GREATER 12 OR CMAKE_MATCH_3 LESS 1 OR CMAKE_MATCH_3 GREATER 31)
  message(FATAL_ERROR "'${newest}' has no real date")
endif()
