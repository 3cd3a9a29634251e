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
  const uint32_t c = E == Effect::Put ? color : color & 0x00FFFFFFu;
  return [c](auto p) {
    using V = decltype(p);
    if constexpr (E == Effect::Put)
      return V::splat(c);
    else if constexpr (E == Effect::Add)
      return simd::adds_u8(p, V::splat(c));
    else
      return simd::subs_u8(p, V::splat(c));
  };
}

inline uint32_t strip_word(const uint32_t* bits, uint64_t word) {
  uint32_t w;
  std::memcpy(&w, bits + word, sizeof w);
  return w;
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
    const uint64_t joined = strip_word(bits, i >> 5) | uint64_t{strip_word(bits, (i + n - 1) >> 5)}
                                                           << 32;
    uint32_t word = uint32_t(joined >> (i & 31));
    if (n < 32) word &= (1u << n) - 1;
    // Windows of one or two set bits take a step per bit, the others go
    // through the lanes.
    const uint32_t rest = word & (word - 1);
    simd::masked_word(span + j, word, (rest & (rest - 1)) == 0 ? 0 : unsigned(n), op);
  }
}

// Draws `rows` rows of `width` pixels each at `position`; row r's bits start
// at strip bit firstBit(r).
template <class FirstBit>
void place_rows(uint32_t* pixels, const GFXSize& target, const GFXPoint& position, int32_t rows,
                int32_t width, const uint32_t* bits, FirstBit firstBit, Effect effect,
                uint32_t color) {
  if (rows <= 0 || width <= 0) return;
  const int64_t W = target.width, H = target.height, x = position.x;
  const int64_t first = H - 1 - int64_t{position.y};  // memory row of mask row 0
  // Rows from r0 up to (not including) r1 lie on memory rows 0 to H - 1, and
  // columns j0 to j1 - 1 on target columns 0 to W - 1.
  const int64_t r0 = std::max<int64_t>(0, -first), r1 = std::min<int64_t>(rows, H - first);
  const int64_t j0 = std::max<int64_t>(0, -x), j1 = std::min<int64_t>(width, W - x);
  if (j0 >= j1) return;
  for (int64_t r = r0; r < r1; ++r) {
    uint32_t* const span = pixels + (first + r) * W + x + j0;
    const uint64_t bit = firstBit(r) + uint64_t(j0), count = uint64_t(j1 - j0);
    switch (effect) {
      case Effect::Put: masked_span<Effect::Put>(span, bits, bit, count, color); break;
      case Effect::Add: masked_span<Effect::Add>(span, bits, bit, count, color); break;
      case Effect::Sub: masked_span<Effect::Sub>(span, bits, bit, count, color); break;
    }
  }
}

}  // namespace gfx::mono
