// SPDX-License-Identifier: MIT
// Rectangles and axis-aligned lines. Rows count from the bottom: y = 0 is the
// last memory row. All pixel work goes through the constant-colour spans, so
// each mode's per-byte result, and its MMX-state release, is theirs.
#include "gfx/arith/constant.h"
#include "gfx/frame/checked.h"
#include "gfx/frame/pixel.h"
#include "gfx/frame/switches.h"
#include "gfx/gfx.h"

namespace gfx::prims {
namespace {

// Column `left` on the memory row of y = `bottom`.
uint32_t* corner(const GFXSurface& s, const GFXRect& r) {
  return pixel_at(s.pixels, sub32(sub32(s.height, 1), r.bottom), s.width, r.left);
}

// Pixels in the column range. A range with right < left is empty however far
// apart the two lie: it is never a huge unsigned count, nor the small one
// that the 32-bit difference wraps to (right INT32_MIN, left INT32_MAX).
uint32_t span_width(const GFXRect& r) {
  if (r.right < r.left) return 0;
  const int32_t n = add32(sub32(r.right, r.left), 1);
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

// Rows in the range, likewise 0 whenever bottom < top.
int32_t row_count(const GFXRect& r) {
  return r.bottom < r.top ? 0 : add32(sub32(r.bottom, r.top), 1);
}

void fill_rect(const GFXSurface& s, const GFXRect& r) {
  uint32_t* p = corner(s, r);
  const uint32_t n = span_width(r);
  const int32_t k = row_count(r);
  if (r.right >= r.left && r.bottom >= r.top && s.mode >= GFXMODE_FILL && s.mode <= GFXMODE_ADDS)
    GFX_CHECK(rect("GFXFillRect", s, r, checked::kColumns | checked::kRows));
  if (k <= 0) return;
  switch (s.mode) {
    case GFXMODE_ADD: arith::add_value(p, p, s.color, n, s.width, k); break;
    case GFXMODE_ADDS: arith::adds_value(p, p, s.color, s.color2, n, s.width, k); break;
    case GFXMODE_SUB: arith::sub_value(p, p, s.color, n, s.width, k); break;
    case GFXMODE_FILL: {
      // The row of `bottom` first, then upward in memory, every row on the
      // path the switch chose on entry. Empty rows are not walked: there
      // may be billions of them.
      if (n == 0) break;
      const bool wide = frame::mmx_on();
      for (int32_t row = 0; row < k; ++row, p += s.width)
        arith::fill_on(p, s.color, static_cast<int32_t>(n), wide);
      break;
    }
    default: break;
  }
}

void draw_horizontal_line(const GFXSurface& s, const GFXRect& r) {
  uint32_t* p = corner(s, r);
  const uint32_t n = span_width(r);
  if (r.right >= r.left && s.mode >= GFXMODE_FILL && s.mode <= GFXMODE_SUB)
    GFX_CHECK(rect("GFXDrawHorizontalLine", s, r, checked::kColumns | checked::kRow));
  switch (s.mode) {
    case GFXMODE_FILL: arith::fill(p, s.color, static_cast<int32_t>(n)); break;
    case GFXMODE_ADD: arith::add_value(p, p, s.color, n, 0, 1); break;
    case GFXMODE_SUB: arith::sub_value(p, p, s.color, n, 0, 1); break;
    default: break;
  }
}

void draw_vertical_line(const GFXSurface& s, const GFXRect& r) {
  uint32_t* p = corner(s, r);
  const int32_t k = row_count(r), step = s.width, mode = s.mode;
  const uint32_t color = s.color;
  // The switches are read once, on entry: every pixel takes the path they
  // chose then. The lock is held over the pixels so that the line ends with
  // one release instead of one per pixel; a lock the caller set stays theirs.
  const bool wide = frame::mmx_on();
  const bool was_locked = frame::locked();
  if (!was_locked) frame::lock_emms(1);
  // A mode that draws nothing walks no rows (the lock bracket still runs).
  const bool draws = mode == GFXMODE_FILL || mode == GFXMODE_ADD || mode == GFXMODE_SUB;
  if (draws && r.bottom >= r.top)
    GFX_CHECK(rect("GFXDrawVerticalLine", s, r, checked::kColumn | checked::kRows));
  if (mode == GFXMODE_FILL)
    for (int32_t i = 0; i < k; ++i, p += step) *p = color;  // a store a row, on either path
  else
    for (int32_t i = 0; draws && i < k; ++i, p += step) arith::pset_on(p, color, mode, wide);
  if (!was_locked) frame::unlock_emms(wide);
}

}  // namespace
}  // namespace gfx::prims

using namespace gfx::prims;

extern "C" {

GFX_API void GFXFillRect(const GFXSurface* surface, const GFXRect* rect) {
  fill_rect(*surface, *rect);
}

GFX_API void GFXDrawHorizontalLine(const GFXSurface* surface, const GFXRect* rect) {
  draw_horizontal_line(*surface, *rect);
}

GFX_API void GFXDrawVerticalLine(const GFXSurface* surface, const GFXRect* rect) {
  draw_vertical_line(*surface, *rect);
}

}  // extern "C"
