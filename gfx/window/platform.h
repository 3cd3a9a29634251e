/* SPDX-License-Identifier: MIT */
// The windowing calls that layered-window opacity makes, behind one
// interface: the Windows calls it was designed around, under their own
// names and constants, so that the algorithm is written once. The system's
// implementation is the Windows calls themselves on Windows and X11
// elsewhere; tests record the calls. One step is not a Windows call:
// `commit` ends every call that reached the window calls, for a system
// whose window calls are requests to a display server.
#pragma once

#include <atomic>
#include <cstdint>

#include "gfx/gfx.h"

namespace gfx::window {

constexpr int32_t GWL_EXSTYLE = -20;
constexpr uint32_t WS_EX_LAYERED = 0x00080000;
constexpr uint32_t LWA_ALPHA = 2;
// Invalidate, erase, all children, frame.
constexpr uint32_t RDW_INVALIDATE = 0x1, RDW_ERASE = 0x4, RDW_ALLCHILDREN = 0x80, RDW_FRAME = 0x400;

// The system's own calling convention for the function that is looked up.
#if defined(_WIN32) && !defined(_WIN64)
#define GFX_SYSTEM_CALL __stdcall
#else
#define GFX_SYSTEM_CALL
#endif

// SetLayeredWindowAttributes: window, colour key, opacity, flags; the result
// is not examined.
using SetLayeredAttributes = int32_t(GFX_SYSTEM_CALL*)(GFXWindow window, uint32_t key,
                                                       uint8_t alpha, uint32_t flags);

struct Platform {
  // The handle of an already loaded module, or null; never loads it.
  void* (*find_module)(const char* name);
  // A function of that module, or null.
  SetLayeredAttributes (*find_function)(void* module, const char* name);
  uint32_t (*get_style)(GFXWindow window, int32_t index);
  void (*set_style)(GFXWindow window, int32_t index, uint32_t style);
  // RedrawWindow with no update rectangle or region.
  void (*redraw)(GFXWindow window, uint32_t flags);
  // After the last window call: where those calls only queued requests to a
  // display server, sends them and waits, for a bounded time, until the
  // server has taken them. Nothing on Windows, whose calls are done already.
  void (*commit)();
};

// The one-time look-up: the handle and the pointer are stored before the
// flag, and a call that sees the flag set sees both.
struct LookupCache {
  std::atomic<bool> done{false};
  std::atomic<void*> module{nullptr};
  std::atomic<SetLayeredAttributes> function{nullptr};
};

void set_layer_alpha(const Platform& platform, LookupCache& cache, GFXWindow window,
                     int32_t opacity);

// The system's implementation: gfx/window/win32.cpp or gfx/window/x11.cpp.
const Platform& system_platform();

}  // namespace gfx::window
