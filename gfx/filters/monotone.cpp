// SPDX-License-Identifier: MIT
// Monotone: every channel pulled toward the pixel's grey.
#include <type_traits>

#include "gfx/frame/pixel.h"
#include "gfx/frame/switches.h"
#include "gfx/gfx.h"
#include "gfx/simd/filters.h"
#include "gfx/simd/span.h"

using namespace gfx::simd;

extern "C" {

// Pulls every channel toward the pixel's grey: level 0 makes it grey, 255
// keeps nearly all of its colour. The wide paths reach whole pairs only and
// pull byte 3 too: toward its own grey on the SSE path (p3 - 1, or 0), toward
// the pixel's grey on the MMX path. The plain path keeps byte 3.
GFX_API void GFXMonotone(uint32_t* pixels, uint32_t level, int32_t count) {
  const unsigned L = level > 255 ? 255 : level;
  const bool sse = gfx::frame::sse_on();
  if (!sse && !gfx::frame::mmx_on()) {
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t p = pixels[i];
      // (S * 21845) >> 16 by shifts and adds: 21845 = 5 * 17 * 257.
      const unsigned s = gfx::byte_of(p, 0) + gfx::byte_of(p, 1) + gfx::byte_of(p, 2);
      const unsigned s5 = (s << 2) + s, s85 = (s5 << 4) + s5;
      const unsigned g = ((s85 << 8) + s85) >> 16;
      pixels[i] = pull(gfx::byte_of(p, 0), g, L) | pull(gfx::byte_of(p, 1), g, L) << 8 |
                  pull(gfx::byte_of(p, 2), g, L) << 16 | (p & 0xFF000000u);
    }
    return;
  }
  if (count >= 2) {
    // Each mode, and level 0 (the grey itself), a loop of its own.
    const size_t n = size_t(count) & ~size_t{1};
    auto run = [&](auto lanes, auto mode) {
      using Path = decltype(lanes);
      if (L == 0)
        map_span<Path>(
            pixels, n, [](auto p) { return monotone(p, 0, decltype(mode)::value); }, pixels);
      else
        map_span<Path>(
            pixels, n, [L](auto p) { return monotone(p, L, decltype(mode)::value); }, pixels);
    };
    if (sse)
      run(SseWide{}, std::integral_constant<Byte3, Byte3::OwnGrey>{});
    else
      run(Wide{}, std::integral_constant<Byte3, Byte3::PixelGrey>{});
  }
  gfx::frame::release_mmx_state();  // both wide paths, always
}

}  // extern "C"
