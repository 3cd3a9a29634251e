# SPDX-License-Identifier: MIT
# 64-bit Arm (AArch64) Linux cross-built on an x86-64 Debian host. The
# compiler is Debian's g++-aarch64-linux-gnu where it is installed; Debian's
# g++-multilib (the 32-bit build) conflicts with it, so otherwise clang
# builds for the target against the same cross libraries
# (libstdc++-12-dev-arm64-cross, binutils-aarch64-linux-gnu). The tests run
# under QEMU's user mode (qemu-user), as the Windows tests run under wine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GFX_TARGET_TRIPLE aarch64-linux-gnu)
set(GFX_TARGET_SYSROOT /usr/${GFX_TARGET_TRIPLE})
find_program(GFX_CROSS_GXX ${GFX_TARGET_TRIPLE}-g++)
find_program(GFX_CROSS_GCC ${GFX_TARGET_TRIPLE}-gcc)
if(GFX_CROSS_GXX AND GFX_CROSS_GCC)
  set(CMAKE_C_COMPILER ${GFX_CROSS_GCC})
  set(CMAKE_CXX_COMPILER ${GFX_CROSS_GXX})
else()
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET ${GFX_TARGET_TRIPLE})
  set(CMAKE_CXX_COMPILER_TARGET ${GFX_TARGET_TRIPLE})
endif()
# The target's binutils, for the export and symbol checks.
foreach(tool ar nm objdump readelf ranlib strip)
  string(TOUPPER ${tool} TOOL)
  find_program(CMAKE_${TOOL} ${GFX_TARGET_TRIPLE}-${tool})
endforeach()
set(CMAKE_FIND_ROOT_PATH ${GFX_TARGET_SYSROOT})
# Debian's arm64 packages (after dpkg --add-architecture arm64), such as
# libxcb1-dev:arm64 and libx11-dev:arm64, install beside the host's: their
# libraries in /usr/lib/aarch64-linux-gnu, their headers in /usr/include.
set(GFX_TARGET_MULTIARCH_LIB /usr/lib/${GFX_TARGET_TRIPLE})
if(IS_DIRECTORY ${GFX_TARGET_MULTIARCH_LIB})
  list(APPEND CMAKE_FIND_ROOT_PATH /)
  add_link_options(-Wl,-rpath-link,${GFX_TARGET_MULTIARCH_LIB})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests and test discovery run under QEMU, which finds the target's loader
# and libraries in the cross sysroot.
find_program(GFX_QEMU_AARCH64 qemu-aarch64)
if(GFX_QEMU_AARCH64)
  if(IS_DIRECTORY ${GFX_TARGET_MULTIARCH_LIB})
    # The target's loader finds the arm64 packages' libraries only when told
    # where both sets are (scripts/qemu-aarch64-run.sh).
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/qemu-aarch64-run.sh
      ${GFX_QEMU_AARCH64} ${GFX_TARGET_SYSROOT} ${GFX_TARGET_MULTIARCH_LIB})
  else()
    set(CMAKE_CROSSCOMPILING_EMULATOR ${GFX_QEMU_AARCH64} -L ${GFX_TARGET_SYSROOT})
  endif()
endif()
