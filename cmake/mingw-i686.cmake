# SPDX-License-Identifier: MIT
# 32-bit Windows (gfx.dll) cross-built on Linux with Debian's MinGW-w64
# (g++-mingw-w64-i686). Tests run under wine through scripts/wine-run.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(GFX_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
