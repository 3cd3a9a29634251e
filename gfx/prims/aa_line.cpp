// SPDX-License-Identifier: MIT
// The antialiased line: the minor-axis position runs in 16.16 fixed point,
// and every major step writes two neighbouring pixels, the colour masked by
// the coverage byte (255 - c on the tracked pixel, c on the next one across).
// The mask is an AND with the coverage in bytes 0 to 2, not a product, so
// byte 3 of every masked pixel is 0. All fixed-point arithmetic wraps at 32
// bits.
#include "gfx/frame/checked.h"
#include "gfx/frame/pixel.h"
#include "gfx/gfx.h"
#include "gfx/prims/trace.h"

namespace gfx::prims {
namespace {

constexpr uint32_t coverage_mask(uint32_t c) { return c * 0x010101u; }

// Walks the major axis from S to E (E's major coordinate is larger);
// plot(major, minor, color) writes one pixel.
template <class Plot>
void aa_walk(int32_t sMajor, int32_t sMinor, int32_t eMajor, int32_t eMinor, uint32_t color,
             Plot plot) {
  const int32_t d = sub32(eMajor, sMajor);  // > 0
  const int32_t m = sub32(eMinor, sMinor);  // != 0
  // Truncated toward zero, in 32 bits (no 64-bit division helper): the one
  // quotient that overflows, by -1, wraps as the wide one would.
  const int32_t num = mul32(m, 65536);
  int32_t step = d == -1 ? wrap32(0u - uint32_t(num)) : num / d;
  int32_t f = mul32(sMinor, 65536);
  if (m > 0) {
    step = sub32(step, 1);
  } else {
    // A line toward smaller minor coordinates starts 1/65536 below its start.
    step = add32(step, 1);
    f = sub32(f, 1);
  }
  for (uint64_t k = 0; k <= uint32_t(d); ++k) {
    const int32_t major = add32(sMajor, int32_t(uint32_t(k)));
    const int32_t whole = f >> 16;
    const uint32_t c = uint32_t(f >> 8) & 0xFF;
    plot(major, whole, color & coverage_mask(255 - c));
    plot(major, add32(whole, 1), color & coverage_mask(c));
    f = add32(f, step);
  }
}

}  // namespace
}  // namespace gfx::prims

extern "C" GFX_API int32_t GFXDrawAALine(const GFXSurface* surface, const GFXPoint* from,
                                         const GFXPoint* to) {
  using namespace gfx::prims;
  GFX_CHECK(endpoints("GFXDrawAALine", *surface, *from, *to));
  uint32_t* const pixels = surface->pixels;
  const int32_t width = surface->width;
  const uint32_t color = surface->color;
  auto put = [&](int32_t x, int32_t y, uint32_t value) {
    *gfx::pixel_at(pixels, y, width, x) = value;
  };
  if (from->y == to->y || from->x == to->x) {
    // Solid, one pixel wide, in the plain colour.
    trace_line(*from, *to, [&](int32_t x, int32_t y) { put(x, y, color); });
    return 1;
  }
  const bool xMajor = x_major(*from, *to);
  const Ends e = by_major(*from, *to, xMajor);
  GFX_CHECK(aa_line("GFXDrawAALine", *surface, *from, *to, xMajor));
  if (xMajor)
    aa_walk(e.start.x, e.start.y, e.end.x, e.end.y, color,
            [&](int32_t x, int32_t y, uint32_t value) { put(x, y, value); });
  else
    aa_walk(e.start.y, e.start.x, e.end.y, e.end.x, color,
            [&](int32_t y, int32_t x, uint32_t value) { put(x, y, value); });
  return 1;
}
