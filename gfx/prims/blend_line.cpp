// SPDX-License-Identifier: MIT
// The blended line: every pixel of the line mixed with the surface's colour
// by its opacity, in four 16-bit lanes with a signed high-half multiply.
#include "gfx/frame/checked.h"
#include "gfx/frame/pixel.h"
#include "gfx/frame/switches.h"
#include "gfx/gfx.h"
#include "gfx/prims/trace.h"
#include "gfx/simd/words.h"

namespace gfx::prims {
namespace {

using simd::PixelWords;

// Byte k of 0xFFFFFF - alpha * 0x010101 (mod 2^32), times 128: (255 - alpha)
// * 128 in bytes 0 to 2 and 0 in byte 3 for alpha 0 to 255. Larger values
// are not clamped and follow the same rule.
PixelWords weights(int32_t alpha) {
  const uint32_t v = 0x00FFFFFFu - uint32_t(alpha) * 0x010101u;
  return simd::words(uint16_t(byte_of(v, 0) * 128), uint16_t(byte_of(v, 1) * 128),
                     uint16_t(byte_of(v, 2) * 128), uint16_t(byte_of(v, 3) * 128));
}

// c + 2 * floor((p - c) * w / 65536), clamped to a byte, for each byte.
inline uint32_t mix(uint32_t p, PixelWords c, PixelWords w) {
  return simd::narrow_sat(c + simd::shl(simd::mulhi_i16(simd::widen(p) - c, w), 1));
}

}  // namespace
}  // namespace gfx::prims

extern "C" GFX_API int32_t GFXDrawLineBlend(const GFXSurface* surface, const GFXPoint* from,
                                            const GFXPoint* to) {
  using namespace gfx::prims;
  GFX_CHECK(endpoints("GFXDrawLineBlend", *surface, *from, *to));
  uint32_t* const pixels = surface->pixels;
  const int32_t width = surface->width;
  const PixelWords c = gfx::simd::widen(surface->color), w = weights(surface->alpha);
  // The walk starts at the end with the smaller major coordinate, so both
  // orders of the points mix the same pixels, and steps toward the side
  // where the other end lies.
  const Ends ends = by_major(*from, *to, x_major(*from, *to));
  trace_offsets(ends.start, ends.end, toward_side(ends.start, ends.end), width,
                [&](int32_t offset) {
                  uint32_t* p = pixels + ptrdiff_t(offset);
                  *p = mix(*p, c, w);
                });
  gfx::frame::release_mmx_state();
  return 1;
}
