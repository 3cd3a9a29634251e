// SPDX-License-Identifier: MIT
// Layered-window opacity, over the platform interface, and its export.
#include "gfx/window/platform.h"

namespace gfx::window {

void set_layer_alpha(const Platform& platform, LookupCache& cache, GFXWindow window,
                     int32_t opacity) {
  void* module;
  SetLayeredAttributes function;
  if (cache.done.load(std::memory_order_acquire)) {
    module = cache.module.load(std::memory_order_relaxed);
    function = cache.function.load(std::memory_order_relaxed);
  } else {
    // Until the module is found the look-up is tried again on every call; once
    // it is, the result stands, a missing function included. Only a look-up
    // that found the module writes the cache: first calls on several threads
    // at once all store the same result, and one that found nothing (before
    // another thread's host loaded the module) does not undo it.
    module = platform.find_module("USER32");
    function =
        module != nullptr ? platform.find_function(module, "SetLayeredWindowAttributes") : nullptr;
    if (module != nullptr) {
      cache.module.store(module, std::memory_order_relaxed);
      cache.function.store(function, std::memory_order_relaxed);
      cache.done.store(true, std::memory_order_release);
    }
  }
  if (module == nullptr || function == nullptr) return;

  const uint32_t style = platform.get_style(window, GWL_EXSTYLE);
  if (opacity == 256) {
    platform.set_style(window, GWL_EXSTYLE, style & ~WS_EX_LAYERED);
    platform.redraw(window, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  } else {
    platform.set_style(window, GWL_EXSTYLE, style | WS_EX_LAYERED);
    function(window, 0, static_cast<uint8_t>(opacity), LWA_ALPHA);
  }
  platform.commit();
}

}  // namespace gfx::window

namespace {
gfx::window::LookupCache cache;  // constant-initialised: empty at load
}  // namespace

extern "C" GFX_API void GFXSetLayerAlpha(GFXWindow window, int32_t opacity) {
  gfx::window::set_layer_alpha(gfx::window::system_platform(), cache, window, opacity);
}
