// SPDX-License-Identifier: MIT
// The windowing calls of a build without a windowing system (no XCB headers):
// no module is ever found, so GFXSetLayerAlpha does nothing.
#include "gfx/window/platform.h"

namespace gfx::window {
namespace {

void* find_module(const char*) { return nullptr; }
SetLayeredAttributes find_function(void*, const char*) { return nullptr; }
uint32_t get_style(GFXWindow, int32_t) { return 0; }
void set_style(GFXWindow, int32_t, uint32_t) {}
void redraw(GFXWindow, uint32_t) {}

void commit() {}

const Platform platform{find_module, find_function, get_style, set_style, redraw, commit};

}  // namespace

const Platform& system_platform() { return platform; }

}  // namespace gfx::window
