// SPDX-License-Identifier: MIT
// The solid line: rows found through the surface's pitch, rows counted from
// `pixels` (not from the bottom).
#include "gfx/frame/checked.h"
#include "gfx/gfx.h"
#include "gfx/prims/trace.h"

extern "C" GFX_API int32_t GFXDrawLine(const GFXSurface* surface, const GFXPoint* from,
                                       const GFXPoint* to) {
  GFX_CHECK(endpoints("GFXDrawLine", *surface, *from, *to));
  GFX_CHECK(pitch("GFXDrawLine", *surface));
  uint32_t* const pixels = surface->pixels;
  // Truncated toward zero: a pitch of -99 bytes steps -24 pixels.
  const int32_t rowStep = surface->pitch / 4;
  const uint32_t color = surface->color;
  // The slanted lines start at `from` and step the way the 32-bit
  // differences point.
  gfx::prims::trace_offsets(*from, *to, gfx::prims::toward(*from, *to), rowStep,
                            [&](int32_t offset) { pixels[ptrdiff_t(offset)] = color; });
  return 1;
}
