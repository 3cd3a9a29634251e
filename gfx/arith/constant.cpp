// SPDX-License-Identifier: MIT
#include "gfx/arith/constant.h"

#include "gfx/frame/pixel.h"
#include "gfx/frame/switches.h"
#include "gfx/gfx.h"
#include "gfx/simd/lanes.h"
#include "gfx/simd/memory.h"
#include "gfx/simd/span.h"

namespace gfx::arith {
namespace {

using namespace gfx::simd;

// The row operations have only a wide path: every pixel of a row, pairs and
// an odd last one alike, all four bytes. Rows follow one another in order, so
// with a row step of 0 (or rows that overlap) each row sees the one before.
template <class Op>
void rows_of(uint32_t* dst, const uint32_t* src, uint32_t count, int32_t rowStep, int32_t rows,
             Op op) {
  if (rows <= 0) return;
  // Empty rows are not walked (there may be billions of them, stepping
  // anywhere), but the wide path has run all the same.
  for (int32_t r = 0; count != 0 && r < rows; ++r) {
    map_span(dst, count, op, src);
    dst += rowStep;
    src += rowStep;
  }
  frame::release_unless_locked();
}

}  // namespace

void add_value(uint32_t* dst, const uint32_t* src, uint32_t color, uint32_t count, int32_t rowStep,
               int32_t rows) {
  rows_of(dst, src, count, rowStep, rows,
          [color](auto p) { return adds_u8(p, decltype(p)::splat(color)); });
}

void sub_value(uint32_t* dst, const uint32_t* src, uint32_t color, uint32_t count, int32_t rowStep,
               int32_t rows) {
  rows_of(dst, src, count, rowStep, rows,
          [color](auto p) { return subs_u8(p, decltype(p)::splat(color)); });
}

void adds_value(uint32_t* dst, const uint32_t* src, uint32_t color, uint32_t ceiling,
                uint32_t count, int32_t rowStep, int32_t rows) {
  // (p + boost) - lift, both saturating, equals min(p + c, ceiling) in bytes
  // 0 to 2 and min(p + c, 255) in byte 3, where lift is 0 and boost is c3.
  const uint32_t lift = bytewise(0x00FFFFFFu, ceiling, sat_sub);
  const uint32_t boost = bytewise(color, lift, sat_add);
  rows_of(dst, src, count, rowStep, rows, [boost, lift](auto p) {
    using V = decltype(p);
    return subs_u8(adds_u8(p, V::splat(boost)), V::splat(lift));
  });
}

void fill(uint32_t* dst, uint32_t color, int32_t count) {
  fill_on(dst, color, count, frame::mmx_on());
}

void fill_on(uint32_t* dst, uint32_t color, int32_t count, bool wide) {
  if (count <= 0) return;
  if (!wide) {
    for (int32_t i = 0; i < count; ++i) dst[i] = color;
    return;
  }
  fill_pixels(dst, color, static_cast<size_t>(count));
  frame::release_mmx_state();
}

void pset(uint32_t* pixel, uint32_t color, int32_t mode) {
  const bool wide = frame::mmx_on();
  pset_on(pixel, color, mode, wide);
  if (wide && (mode == GFXMODE_ADD || mode == GFXMODE_SUB)) frame::release_unless_locked();
}

void pset_on(uint32_t* pixel, uint32_t color, int32_t mode, bool wide) {
  if (mode == GFXMODE_FILL) {
    *pixel = color;
    return;
  }
  if (mode != GFXMODE_ADD && mode != GFXMODE_SUB) return;
  if (wide) {
    // All four bytes, in the wide paths' single-pixel lane.
    using One = Narrowest<Wide>;
    const One p = One::load(pixel), c = One::splat(color);
    (mode == GFXMODE_ADD ? adds_u8(p, c) : subs_u8(p, c)).store(pixel);
  } else {
    *pixel = mode == GFXMODE_ADD ? add_rgb(*pixel, color) : sub_rgb(*pixel, color);
  }
}

}  // namespace gfx::arith

using namespace gfx::arith;

extern "C" {

GFX_API void GFXAddValue(uint32_t* dst, const uint32_t* src, uint32_t color, uint32_t count,
                         int32_t rowStep, int32_t rows) {
  add_value(dst, src, color, count, rowStep, rows);
}

GFX_API void GFXAddsValue(uint32_t* dst, const uint32_t* src, uint32_t color, uint32_t ceiling,
                          uint32_t count, int32_t rowStep, int32_t rows) {
  adds_value(dst, src, color, ceiling, count, rowStep, rows);
}

GFX_API void GFXSubValue(uint32_t* dst, const uint32_t* src, uint32_t color, uint32_t count,
                         int32_t rowStep, int32_t rows) {
  sub_value(dst, src, color, count, rowStep, rows);
}

GFX_API void GFXFill(uint32_t* dst, uint32_t color, int32_t count) { fill(dst, color, count); }

GFX_API void GFXPset(uint32_t* pixel, uint32_t color, int32_t mode) { pset(pixel, color, mode); }

}  // extern "C"
