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

// How a walk steps: the lengths of its two axes (the magnitudes of the
// differences, taken in 32 bits) and the direction of each.
struct Steps {
  uint32_t adx, ady;
  int32_t sx, sy;
};

// From `from` the way the 32-bit differences to `to` point.
inline Steps toward(const GFXPoint& from, const GFXPoint& to) {
  const int32_t dx = sub32(to.x, from.x), dy = sub32(to.y, from.y);
  return {magnitude(dx), magnitude(dy), dx < 0 ? -1 : 1, dy < 0 ? -1 : 1};
}

// The same lengths, each axis stepping toward the side where `to` lies,
// whatever the 32-bit differences say.
inline Steps toward_side(const GFXPoint& from, const GFXPoint& to) {
  Steps s = toward(from, to);
  s.sx = to.x > from.x ? 1 : -1;
  s.sy = to.y > from.y ? 1 : -1;
  return s;
}

// Horizontal and vertical lines start at the smaller coordinate, found by
// comparing the two (a 32-bit difference of more than 2^31 wraps), and run
// adx + 1 or ady + 1 pixels toward larger coordinates.
inline int32_t smaller(int32_t a, int32_t b) { return a < b ? a : b; }

// Calls plot(x, y) for every pixel of the line from `from` to `to`, both
// included. Horizontal and vertical lines run as above; the others start at
// `from`.
template <class Plot>
inline void trace_line(const GFXPoint& from, const GFXPoint& to, Plot plot) {
  const Steps st = toward(from, to);
  if (st.ady == 0) {
    const int32_t x0 = smaller(from.x, to.x);
    for (uint64_t k = 0; k <= st.adx; ++k) plot(add32(x0, int32_t(uint32_t(k))), from.y);
    return;
  }
  if (st.adx == 0) {
    const int32_t y0 = smaller(from.y, to.y);
    for (uint64_t k = 0; k <= st.ady; ++k) plot(from.x, add32(y0, int32_t(uint32_t(k))));
    return;
  }
  const bool xMajor = st.adx > st.ady;
  const uint64_t major = xMajor ? st.adx : st.ady, minor = xMajor ? st.ady : st.adx;
  int32_t x = from.x, y = from.y;
  uint64_t e = 0;
  for (uint64_t k = 0; k <= major; ++k) {
    plot(x, y);
    e += minor;
    const bool stepMinor = e >= major;
    if (stepMinor) e -= major;
    if (xMajor) {
      x = add32(x, st.sx);
      if (stepMinor) y = add32(y, st.sy);
    } else {
      y = add32(y, st.sy);
      if (stepMinor) x = add32(x, st.sx);
    }
  }
}

// trace_line's walk over a buffer whose rows lie `rowStep` pixels apart:
// calls put(offset) for the same pixels in the same order, where offset is
// y * rowStep + x in signed 32-bit arithmetic. The offset steps along the
// line instead of being computed afresh, which gives the same value since
// both wrap modulo 2^32. The slanted lines step as `st` says.
template <class Put>
inline void trace_offsets(const GFXPoint& from, const GFXPoint& to, const Steps& st,
                          int32_t rowStep, Put put) {
  const uint32_t adx = st.adx, ady = st.ady;
  if (ady == 0) {
    const int32_t start = add32(mul32(from.y, rowStep), smaller(from.x, to.x));
    for (uint64_t k = 0; k <= adx; ++k) put(add32(start, int32_t(uint32_t(k))));
    return;
  }
  if (adx == 0) {
    int32_t offset = add32(mul32(smaller(from.y, to.y), rowStep), from.x);
    for (uint64_t k = 0; k <= ady; ++k, offset = add32(offset, rowStep)) put(offset);
    return;
  }
  const int32_t sx = st.sx, sy = st.sy;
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
