# SPDX-License-Identifier: MIT
# The Windows hosts of gfx.dll, run under wine: loading by name, unloading
# with blocks outstanding, what the DLL imports, and window opacity on a real
# window (under Xvfb when wine's display needs one).

# gfx.dll imports system DLLs only, so it can sit beside any host's exe.
add_test(NAME imports
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DLIB=$<TARGET_FILE:gfx>
          -P ${CMAKE_CURRENT_SOURCE_DIR}/check_imports.cmake)

# Loads gfx.dll by name with LoadLibraryA and finds every export.
add_executable(win_load_host win_load_host.c)
add_test(NAME win_load_host COMMAND win_load_host gfx.dll ${CMAKE_CURRENT_SOURCE_DIR}/exports.txt)

# FreeLibrary frees what is left, through counted GlobalAlloc/GlobalFree.
add_executable(win_unload_host win_unload_host.c)
add_test(NAME win_unload_host COMMAND win_unload_host gfx.dll)

if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # Calls with a stack aligned to 4 bytes only, as other compilers' code makes.
  add_executable(win_stack_host win_stack_host.c)
  target_link_libraries(win_stack_host PRIVATE gfx)
  target_compile_options(win_stack_host PRIVATE -mpreferred-stack-boundary=2 -mincoming-stack-boundary=2)
  add_test(NAME win_stack_host COMMAND win_stack_host)
endif()

# Window opacity on a real window: wine draws it through X11.
option(GFX_WINDOW_TESTS "Test window opacity on a real window (needs xvfb-run)" ON)
if(GFX_WINDOW_TESTS)
  find_program(XVFB_RUN xvfb-run REQUIRED)
  add_executable(win_window_host win_window_host.c)
  target_link_libraries(win_window_host PRIVATE gfx user32)
  # The emulator goes inside xvfb-run, so the command is spelled out. The
  # test has a wine prefix of its own: wine's desktop belongs to a prefix's
  # first program, and the console tests beside it have no display.
  add_test(NAME win_window_host
    COMMAND ${XVFB_RUN} -a ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix-window
            $<TARGET_FILE:win_window_host>)
endif()
