# SPDX-License-Identifier: MIT
# 64-bit Windows cross-built on Linux with Debian's MinGW-w64
# (g++-mingw-w64-x86-64). Tests run under 64-bit wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(GFX_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
