/* SPDX-License-Identifier: MIT */
// The machinery that masks and glyphs share: the bit strip, the row
// placement and the masked span with its three effects.
//
// Rows are placed from the bottom: mask row 0 lands on memory row
// H - 1 - y and every further row on the next higher memory row, so y is the
// picture row of the mask's bottom edge. Rows that would reach memory row H
// or beyond are dropped. Whatever falls outside the target (x < 0, past the
// right edge, or below memory row 0) is clipped: every pixel inside the
// target gets what it would get on a target large enough, and nothing
// outside it is read or written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gfx/frame/pixel.h"
#include "gfx/gfx.h"
#include "gfx/simd/lanes.h"
#include "gfx/simd/mono.h"

namespace gfx::mono {

enum class Effect { Put, Add, Sub };

// The effect on lanes of pixels, all of them under set bits; add and
// subtract reach bytes 0 to 2 only.
template <Effect E>
auto effect_op(uint32_t color) {
  if constexpr (E == Effect::Put) {
    return simd::FillOp{color};
  } else {
    const uint32_t c = color & 0x00FFFFFFu;
    return [c](auto p) {
      using V = decltype(p);
      if constexpr (E == Effect::Add)
        return simd::adds_u8(p, V::splat(c));
      else
        return simd::subs_u8(p, V::splat(c));
    };
  }
}

inline uint32_t strip_word(const uint32_t* bits, uint64_t word) {
  uint32_t w;
  std::memcpy(&w, bits + word, sizeof w);
  return w;
}

// Strip bits i to i + n - 1, 1 <= n <= 32, as bits 0 to n - 1 of a word:
// the word of bit i joined with the word of bit i + n - 1 (the same word, or
// the next), so no word past the last bit is read.
inline uint32_t strip_window(const uint32_t* bits, uint64_t i, unsigned n) {
  const uint64_t joined = strip_word(bits, i >> 5) | uint64_t{strip_word(bits, (i + n - 1) >> 5)}
                                                         << 32;
  const uint32_t word = uint32_t(joined >> (i & 31));
  return n == 32 ? word : word & ((1u << n) - 1);
}

// Applies the effect to span pixel j for every set strip bit first + j,
// j from 0 to count - 1, in windows of up to 32 bits that start anywhere in
// a word: a window joins the word of its first bit with the word of its last
// (the same word, or the next), so no word past the last bit drawn is read,
// and a row of up to 32 pixels is one window.
template <Effect E>
void masked_span(uint32_t* span, const uint32_t* bits, uint64_t first, uint64_t count,
                 uint32_t color) {
  const auto op = effect_op<E>(color);
  for (uint64_t j = 0; j < count; j += 32) {
    const uint64_t i = first + j, n = std::min<uint64_t>(32, count - j);
    const uint32_t word = strip_window(bits, i, unsigned(n));
    // Windows of one or two set bits take a step per bit, the others go
    // through the lanes.
    const uint32_t rest = word & (word - 1);
    simd::masked_word(span + j, word, (rest & (rest - 1)) == 0 ? 0 : unsigned(n), op);
  }
}

// Rows from r0 up to (not including) r1 lie on memory rows 0 to H - 1 when
// row 0 lands on memory row `first`.
struct RowRange {
  int64_t first, r0, r1;
  RowRange(const GFXSize& target, int32_t y, int32_t rows)
      : first(int64_t{target.height} - 1 - int64_t{y}),
        r0(std::max<int64_t>(0, -first)),
        r1(std::min<int64_t>(rows, int64_t{target.height} - first)) {}
  bool empty() const { return r0 >= r1; }
};

// A run of `width` pixels at column x of a target W pixels wide, clipped
// to columns 0 to W - 1: pixels j0 to j0 + count - 1 of the run are drawn,
// from target column x + j0. `whole` runs are unclipped and at most 32
// pixels wide: a row of them is one window of strip bits, and the row
// kernel may read every pixel of the row.
struct Columns {
  int64_t column, j0, count;
  bool whole;
  Columns() = default;
  Columns(int64_t W, int64_t x, int64_t width)
      : column(0), j0(std::max<int64_t>(0, -x)), count(0), whole(false) {
    const int64_t j1 = std::min<int64_t>(width, W - x);
    if (j0 >= j1) return;
    column = x + j0;
    count = j1 - j0;
    whole = j0 == 0 && count == width && width <= 32;
  }
  bool empty() const { return count <= 0; }
};

// One row of a run: span is its first pixel drawn and `bit` the strip bit
// of run pixel j0.
template <Effect E, class Op>
inline void place_row(uint32_t* span, const Columns& cols, const uint32_t* bits, uint64_t bit,
                      const Op& op, uint32_t color) {
  const unsigned n = unsigned(cols.count);
  if (cols.whole)
    simd::masked_row(span, strip_window(bits, bit, n), n, op);
  else
    masked_span<E>(span, bits, bit, uint64_t(cols.count), color);
}

// Draws rows `rr.r0` to `rr.r1` - 1 of `width` pixels each at column x;
// row r's bits start at strip bit firstBit(r).
template <Effect E, class FirstBit>
void place_rows(uint32_t* pixels, const GFXSize& target, int32_t x, const RowRange& rr,
                int64_t width, const uint32_t* bits, FirstBit firstBit, uint32_t color) {
  if (rr.empty()) return;
  const int64_t W = target.width;
  const Columns cols(W, x, width);
  if (cols.empty()) return;
  const auto op = effect_op<E>(color);
  for (int64_t r = rr.r0; r < rr.r1; ++r)
    place_row<E>(pixels + (rr.first + r) * W + cols.column, cols, bits,
                 firstBit(r) + uint64_t(cols.j0), op, color);
}

// The same for any effect, rows 0 to rows - 1 at `position`.
template <class FirstBit>
void place_rows(uint32_t* pixels, const GFXSize& target, const GFXPoint& position, int32_t rows,
                int32_t width, const uint32_t* bits, FirstBit firstBit, Effect effect,
                uint32_t color) {
  if (rows <= 0) return;
  const RowRange rr(target, position.y, rows);
  switch (effect) {
    case Effect::Put:
      place_rows<Effect::Put>(pixels, target, position.x, rr, width, bits, firstBit, color);
      break;
    case Effect::Add:
      place_rows<Effect::Add>(pixels, target, position.x, rr, width, bits, firstBit, color);
      break;
    case Effect::Sub:
      place_rows<Effect::Sub>(pixels, target, position.x, rr, width, bits, firstBit, color);
      break;
  }
}

}  // namespace gfx::mono
