/* SPDX-License-Identifier: MIT */
// The masks' and glyphs' kernel: an effect applied under the set bits of a
// word, storing to those pixels only.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "gfx/simd/isa.h"
#include "gfx/simd/lanes.h"

namespace gfx::simd {

// For each pattern of eight bits, the lane that lane k of a group of eight
// pixels stores to: lane k itself where bit k is set, otherwise the lowest
// set lane (lane 0 when no bit is set). A lane whose bit is clear thus
// repeats the store of a set lane, with that lane's value, and the group
// takes eight stores whatever its pattern, with no branch on the bits.
struct SpreadLanes {
  uint8_t lane[256][8];
};
constexpr SpreadLanes make_spread_lanes() {
  SpreadLanes t{};
  for (unsigned m = 0; m < 256; ++m) {
    const unsigned low = m == 0 ? 0 : unsigned(__builtin_ctz(m));
    for (unsigned k = 0; k < 8; ++k) t.lane[m][k] = uint8_t((m >> k & 1) ? k : low);
  }
  return t;
}
inline constexpr SpreadLanes kSpreadLanes = make_spread_lanes();

// An op that puts one colour whatever the pixel: `fill` is that colour.
struct FillOp {
  uint32_t fill;
  template <class V>
  V operator()(V) const {
    return V::splat(fill);
  }
};

#if defined(GFX_HAS_V128) && !defined(GFX_LANES_256)
// The SSE2 (and NEON) form of masked_word for one colour over n pixels, 4 <= n <= 32,
// with the bits from n up clear: each group of eight pixels takes eight
// stores of the colour through kSpreadLanes, with no branch on its bits,
// and a group with no bit set stores to a scratch buffer instead. A word
// with all n bits set stores whole lanes (the last ending at pixel n - 1).
inline void spread_fill(uint32_t* p, uint32_t word, unsigned n, uint32_t c) {
  if (word == (n == 32 ? ~0u : (1u << n) - 1)) {
    unsigned g = 0;
    for (; g + 4 <= n; g += 4) V128::splat(c).store(p + g);
    if (g < n) V128::splat(c).store(p + n - 4);
    return;
  }
  uint32_t scratch[8];
  for (unsigned g = 0; g < n; g += 8) {
    const unsigned m = (word >> g) & 0xFF;
    // p + g, or the scratch buffer when m is 0, by a mask rather than a branch.
    const uintptr_t live = uintptr_t(0) - uintptr_t(m != 0);
    uint32_t* const q = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(p + g) & live) |
                                                    (reinterpret_cast<uintptr_t>(scratch) & ~live));
    const uint8_t* const t = kSpreadLanes.lane[m];
    for (unsigned k = 0; k < 8; ++k) q[t[k]] = c;
  }
}
#endif

// Applies op(pixels) to the pixels p[0..n-1], n <= 32, whose bit of `word`
// is set (bit k for pixel k), and stores to those pixels only: a pixel whose
// bit is clear is never written, not even with its own value, so a pixel
// that another thread changes meanwhile keeps that change, and one on a page
// that may not be written is left alone. With AVX2, groups of eight and then
// four inside the n pixels are loaded whole and stored under a lane mask;
// with SSE2 and NEON, which have no cached masked store, one colour over n >= 4
// pixels goes through spread_fill (eight stores a group of eight, none under
// a clear bit, and no branch on the bits), and other ops take each group of
// eight with a bit set through the lanes and the same eight stores, and a
// last group of four whose bits are all set. Every other set bit is one
// pixel, in the lowest lane where the processor has lanes.
template <class Op>
inline void masked_word(uint32_t* p, uint32_t word, [[maybe_unused]] unsigned n, Op op) {
#if defined(GFX_LANES_256)
  unsigned g = 0;
  const __m256i bit8 = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  for (; g + 8 <= n; g += 8) {
    const unsigned byte = (word >> g) & 0xFF;
    if (byte == 0) continue;
    const __m256i m =
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int(byte)), bit8), bit8);
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p + g), m, op(V256::load(p + g)).v);
  }
  if (g + 4 <= n) {
    const unsigned nibble = (word >> g) & 15;
    if (nibble != 0) {
      const __m128i bit4 = _mm_setr_epi32(1, 2, 4, 8);
      const __m128i m = _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(int(nibble)), bit4), bit4);
      _mm_maskstore_epi32(reinterpret_cast<int*>(p + g), m, op(V128::load(p + g)).v);
    }
    g += 4;
  }
  word = g < 32 ? word >> g : 0;
  p += g;
#elif defined(GFX_HAS_V128)
  if constexpr (std::is_same_v<Op, FillOp>) {
    if (n >= 4) {
      spread_fill(p, word, n, op.fill);
      return;
    }
  }
  // Groups of eight with some bit set: the op over all eight in two lanes,
  // into a buffer, then eight stores through kSpreadLanes (none under a
  // clear bit, no branch on the bits); a whole group stores its lanes.
  unsigned g = 0;
  for (; g + 8 <= n; g += 8) {
    const unsigned m = (word >> g) & 0xFF;
    if (m == 0) continue;
    const V128 lo = op(V128::load(p + g)), hi = op(V128::load(p + g + 4));
    if (m == 0xFF) {
      lo.store(p + g);
      hi.store(p + g + 4);
      continue;
    }
    alignas(16) uint32_t r[8];
    lo.store(r);
    hi.store(r + 4);
    const uint8_t* const t = kSpreadLanes.lane[m];
    for (unsigned k = 0; k < 8; ++k) p[g + t[k]] = r[t[k]];
  }
  word = g < 32 ? word >> g : 0;
  p += g;
  if (n - g >= 4 && (word & 15) == 15) {
    op(V128::load(p)).store(p);
    word &= ~15u;
  }
#endif
  for (; word != 0; word &= word - 1) {
    uint32_t* const q = p + unsigned(__builtin_ctz(word));
#if defined(GFX_LANES_128)
    uint32_t v;
    std::memcpy(&v, q, sizeof v);
    v = uint32_t(_mm_cvtsi128_si32(op(V128{_mm_cvtsi32_si128(int(v))}).v));
    std::memcpy(q, &v, sizeof v);
#elif defined(GFX_LANES_NEON)
    uint32_t v;
    std::memcpy(&v, q, sizeof v);
    v = vgetq_lane_u32(vreinterpretq_u32_u8(op(V128{vreinterpretq_u8_u32(vdupq_n_u32(v))}).v), 0);
    std::memcpy(q, &v, sizeof v);
#else
    op(Px::load(q)).store(q);
#endif
  }
}

// Like masked_word for a short row: applies op under the set bits of
// `word` to p[0..n-1], n <= 32, where every bit from n up is clear and all n
// pixels lie inside the target, so any of them may be read. Stores go to
// the pixels of set bits only. With AVX2 each group of eight pixels is one
// masked load and one masked store, with no test per bit; elsewhere each
// set bit is one pixel, lowest first (on a glyph's short row this measures
// faster than spread_fill's fixed eight stores a group).
template <class Op>
inline void masked_row(uint32_t* p, uint32_t word, [[maybe_unused]] unsigned n, Op op) {
#if defined(GFX_LANES_256)
  const __m256i bit8 = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  for (unsigned g = 0; g < n; g += 8) {
    const unsigned byte = (word >> g) & 0xFF;
    if (byte == 0) continue;
    const __m256i m =
        _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(int(byte)), bit8), bit8);
    int* const q = reinterpret_cast<int*>(p + g);
    _mm256_maskstore_epi32(q, m, op(V256{_mm256_maskload_epi32(q, m)}).v);
  }
#else
  masked_word(p, word, 0, op);  // a step per set bit
#endif
}

// Index of the first of the n bytes s[0..n-1] that equals c, or -1, found
// by scanning from s[0]; no byte outside the n is read. Lanes compare 32 or
// 16 bytes at a time, the last group ending at byte n - 1 and overlapping
// the one before it.
inline int64_t first_byte(const char* s, size_t n, char c) {
  size_t i = 0;
#if defined(GFX_LANES_256)
  if (n >= 32) {
    const __m256i k = _mm256_set1_epi8(c);
    const auto hits = [&](size_t at) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + at));
      return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, k)));
    };
    for (; i + 32 <= n; i += 32)
      if (const uint32_t m = hits(i)) return int64_t(i) + __builtin_ctz(m);
    if (i == n) return -1;
    const uint32_t m = hits(n - 32) >> (i - (n - 32));
    return m ? int64_t(i) + __builtin_ctz(m) : -1;
  }
#endif
#if defined(GFX_LANES_128)
  if (n >= 16) {
    const __m128i k = _mm_set1_epi8(c);
    const auto hits = [&](size_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
      return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, k)));
    };
    for (; i + 16 <= n; i += 16)
      if (const uint32_t m = hits(i)) return int64_t(i) + __builtin_ctz(m);
    if (i == n) return -1;
    const uint32_t m = hits(n - 16) >> (i - (n - 16));
    return m ? int64_t(i) + __builtin_ctz(m) : -1;
  }
#endif
#if defined(GFX_LANES_NEON)
  if (n >= 16) {
    // NEON has no byte mask: narrowing each 16-bit lane of the compare by 4
    // bits leaves a nibble per byte, 0xF where it matched.
    const uint8x16_t k = vdupq_n_u8(uint8_t(c));
    const auto hits = [&](size_t at) {
      const uint8x16_t eq = vceqq_u8(vld1q_u8(reinterpret_cast<const uint8_t*>(s + at)), k);
      return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(eq), 4)), 0);
    };
    for (; i + 16 <= n; i += 16)
      if (const uint64_t m = hits(i)) return int64_t(i) + __builtin_ctzll(m) / 4;
    if (i == n) return -1;
    const uint64_t m = hits(n - 16) >> (4 * (i - (n - 16)));
    return m ? int64_t(i) + __builtin_ctzll(m) / 4 : -1;
  }
#endif
  for (; i < n; ++i)
    if (s[i] == c) return int64_t(i);
  return -1;
}

}  // namespace gfx::simd
