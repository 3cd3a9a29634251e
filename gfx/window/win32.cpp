// SPDX-License-Identifier: MIT
// The windowing calls on Windows: the user-interface module's own calls.
// GFXWindow is the HWND. The module handle comes from GetModuleHandleA, so
// "USER32" is found only when the process has it loaded already; nothing
// here loads a module. A bad handle, or a window of another process, makes
// the calls fail, and their results are not examined.
// The interface first: <windows.h> defines its constants' names as macros.
#include "gfx/window/platform.h"
//
#include <windows.h>

namespace gfx::window {
namespace {

HWND hwnd(GFXWindow window) { return static_cast<HWND>(window); }

void* find_module(const char* name) { return GetModuleHandleA(name); }

SetLayeredAttributes find_function(void* module, const char* name) {
  // Through the generic function pointer type, which converts to any other.
  const auto found =
      reinterpret_cast<void (*)()>(GetProcAddress(static_cast<HMODULE>(module), name));
  return reinterpret_cast<SetLayeredAttributes>(found);
}

uint32_t get_style(GFXWindow window, int32_t index) {
  return static_cast<uint32_t>(GetWindowLongA(hwnd(window), index));
}

void set_style(GFXWindow window, int32_t index, uint32_t style) {
  SetWindowLongA(hwnd(window), index, static_cast<LONG>(style));
}

void redraw(GFXWindow window, uint32_t flags) {
  RedrawWindow(hwnd(window), nullptr, nullptr, flags);
}

void commit() {}  // each call above is done when it returns

const Platform platform{find_module, find_function, get_style, set_style, redraw, commit};

}  // namespace

const Platform& system_platform() { return platform; }

}  // namespace gfx::window
