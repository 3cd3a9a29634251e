# SPDX-License-Identifier: MIT
# What both MinGW-w64 toolchain files share; GFX_MINGW_TRIPLE names the target.
# The POSIX thread model: GoogleTest needs std::mutex. The library uses no
# threads, so gfx.dll imports nothing of it.
set(CMAKE_C_COMPILER ${GFX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GFX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GFX_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${GFX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs link the compiler's runtime in, so they run without its DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# The tests run under wine (see the top CMakeLists.txt).
