/* SPDX-License-Identifier: MIT */
// The integer error-accumulation trace shared by the solid and the blended
// line. The error starts at 0 and the minor coordinate moves when it reaches
// the major length, so the minor axis follows the exact line rounded down in
// the walking direction: at major step k the minor offset is
// floor(k * minor / major).
#pragma once

#include <cstdint>

#include "gfx/frame/pixel.h"
#include "gfx/gfx.h"

namespace gfx::prims {

inline uint32_t magnitude(int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); }

// Mostly horizontal: |dx| > |dy|; ties go to the y axis.
inline bool x_major(const GFXPoint& a, const GFXPoint& b) {
  return magnitude(sub32(b.x, a.x)) > magnitude(sub32(b.y, a.y));
}

// The end points with the smaller major coordinate first, so that a line
// drawn from there does not depend on the order of its points.
struct Ends {
  const GFXPoint& start;
  const GFXPoint& end;
};
inline Ends by_major(const GFXPoint& a, const GFXPoint& b, bool xMajor) {
  const bool swap = xMajor ? b.x < a.x : b.y < a.y;
  return swap ? Ends{b, a} : Ends{a, b};
}

// Calls plot(x, y) for every pixel from `from` to `to`, both included.
// Horizontal and vertical lines run toward larger coordinates whatever the
// order of the points; the others start at `from`.
template <class Plot>
inline void trace_line(const GFXPoint& from, const GFXPoint& to, Plot plot) {
  const int32_t dx = sub32(to.x, from.x), dy = sub32(to.y, from.y);
  const uint32_t adx = magnitude(dx), ady = magnitude(dy);
  if (ady == 0) {
    const int32_t x0 = dx < 0 ? to.x : from.x;
    for (uint64_t k = 0; k <= adx; ++k) plot(add32(x0, int32_t(uint32_t(k))), from.y);
    return;
  }
  if (adx == 0) {
    const int32_t y0 = dy < 0 ? to.y : from.y;
    for (uint64_t k = 0; k <= ady; ++k) plot(from.x, add32(y0, int32_t(uint32_t(k))));
    return;
  }
  const int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const bool xMajor = adx > ady;
  const uint64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  int32_t x = from.x, y = from.y;
  uint64_t e = 0;
  for (uint64_t k = 0; k <= major; ++k) {
    plot(x, y);
    e += minor;
    const bool stepMinor = e >= major;
    if (stepMinor) e -= major;
    if (xMajor) {
      x = add32(x, sx);
      if (stepMinor) y = add32(y, sy);
    } else {
      y = add32(y, sy);
      if (stepMinor) x = add32(x, sx);
    }
  }
}

// trace_line's walk over a buffer whose rows lie `rowStep` pixels apart:
// calls put(offset) for the same pixels in the same order, where offset is
// y * rowStep + x in signed 32-bit arithmetic. The offset steps along the
// line instead of being computed afresh, which gives the same value since
// both wrap modulo 2^32.
template <class Put>
inline void trace_offsets(const GFXPoint& from, const GFXPoint& to, int32_t rowStep, Put put) {
  const int32_t dx = sub32(to.x, from.x), dy = sub32(to.y, from.y);
  const uint32_t adx = magnitude(dx), ady = magnitude(dy);
  if (ady == 0) {
    const int32_t start = add32(mul32(from.y, rowStep), dx < 0 ? to.x : from.x);
    for (uint64_t k = 0; k <= adx; ++k) put(add32(start, int32_t(uint32_t(k))));
    return;
  }
  if (adx == 0) {
    int32_t offset = add32(mul32(dy < 0 ? to.y : from.y, rowStep), from.x);
    for (uint64_t k = 0; k <= ady; ++k, offset = add32(offset, rowStep)) put(offset);
    return;
  }
  const int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const bool xMajor = adx > ady;
  const uint32_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  const int32_t rows = sy < 0 ? sub32(0, rowStep) : rowStep;
  const int32_t straight = xMajor ? sx : rows, sideways = xMajor ? rows : sx;
  const int32_t start = add32(mul32(from.y, rowStep), from.x);
  if (major < 0x80000000u) {
    // The error is kept less the major length, in [-major, 0), so that the
    // sign of one addition decides the step: a short chain from pixel to
    // pixel, with no branch whose pattern a predictor would have to learn.
    const int32_t both = add32(straight, sideways);
    int32_t offset = start, e = -int32_t(major);
    for (uint32_t k = 0; k <= major; ++k) {
      put(offset);
      e += int32_t(minor);
      const bool moves = e >= 0;
      offset = add32(offset, moves ? both : straight);
      e = moves ? e - int32_t(major) : e;
    }
    return;
  }
  int32_t offset = start;
  uint64_t e = 0;
  for (uint64_t k = 0; k <= major; ++k) {
    put(offset);
    e += minor;
    int32_t step = straight;
    if (e >= major) {
      e -= major;
      step = add32(step, sideways);
    }
    offset = add32(offset, step);
  }
}

}  // namespace gfx::prims
