/* SPDX-License-Identifier: MIT */
// The filters' kernels: the monotone's grey and pull, and the blur's mean.
#pragma once

#include <cstdint>

#include "gfx/frame/pixel.h"
#include "gfx/simd/lanes.h"
#include "gfx/simd/words.h"

namespace gfx::simd {

// g = (S * 21845) >> 16, S the sum of bytes 0 to 2: S / 3 rounded down, one
// less for positive multiples of 3.
constexpr unsigned grey_of(unsigned s) { return (s * 21845u) >> 16; }
// g + floor((c - g) * level / 256); always between c and g.
constexpr unsigned pull(unsigned c, unsigned g, unsigned level) {
  return unsigned(int(g) + ((int(c) - int(g)) * int(level) >> 8));
}

// What the wide monotone paths do with byte 3: pull it toward its own grey,
// (3 * p3 * 21845) >> 16, or toward the pixel's grey like a colour byte.
enum class Byte3 { OwnGrey, PixelGrey };

// c' = pull(c, g, level) for every byte c of every pixel, g its grey.
template <class T>
inline Swar<T> monotone(Swar<T> p, unsigned level, Byte3 mode) {
  T r = 0;
  for (unsigned k = 0; k < sizeof(T) / 4; ++k) {
    const auto px = static_cast<uint32_t>(p.v >> (32 * k));
    const unsigned g = grey_of(byte_of(px, 0) + byte_of(px, 1) + byte_of(px, 2));
    const unsigned g3 = mode == Byte3::OwnGrey ? grey_of(3 * byte_of(px, 3)) : g;
    const uint32_t out = pull(byte_of(px, 0), g, level) | pull(byte_of(px, 1), g, level) << 8 |
                         pull(byte_of(px, 2), g, level) << 16 |
                         pull(byte_of(px, 3), g3, level) << 24;
    r |= T{out} << (32 * k);
  }
  return {r};
}

// (a + b + c + d) >> 2, byte by byte.
template <class T>
inline Swar<T> mean4_u8(Swar<T> a, Swar<T> b, Swar<T> c, Swar<T> d) {
  T r = 0;
  for (unsigned k = 0; k < sizeof(T); ++k)
    r |= T((byte_of(a.v, k) + byte_of(b.v, k) + byte_of(c.v, k) + byte_of(d.v, k)) >> 2) << (8 * k);
  return {r};
}

#if defined(GFX_HAS_WORDS)
// c' = g + ((c - g) * level >> 8), g = (S * 21845) >> 16, in 16-bit lanes.
// A pixel's lanes 0 to 2 rotated once and twice and added to themselves give
// S in lanes 0 to 2 and 3 * p3 in lane 3. The pull's low 16 bits, narrowed
// with signed saturation, are added to the grey with wraparound: the
// wraparounds cancel, since the true result fits in a byte.
template <HasWords V>
inline V monotone(V p, unsigned level, Byte3 mode) {
  using W = Words<V>;
  const W L = W::splat(uint16_t(level)), third = W::splat(21845);
  const auto grey = [&](W h) {
    const W g = mulhi(h + (permute_px<1, 2, 0, 3>(h) + permute_px<2, 0, 1, 3>(h)), third);
    return mode == Byte3::PixelGrey ? permute_px<0, 0, 0, 0>(g) : g;
  };
  const auto toward = [&](W h, W g) { return sar<8>((h - g) * L); };
  const W lo = widen_lo(p), hi = widen_hi(p), glo = grey(lo), ghi = grey(hi);
  return add_wrap_u8(narrow_us(glo, ghi), narrow_s(toward(lo, glo), toward(hi, ghi)));
}

#if defined(GFX_LANES_64)
// The same on the MMX paths, which have no word shuffle: S comes to lane 0
// by shifting the register down one and two lanes, and is spread from
// there by unpacking; byte 3's own 3 * p3 is a multiply of lane 3.
template <size_t N>
inline M64<false, N> monotone(M64<false, N> p, unsigned level, Byte3 mode) {
  using W = W64<false>;
  const W L = W::splat(uint16_t(level)), third = W::splat(21845);
  const __m64 lane3 = _mm_set_pi16(-1, 0, 0, 0);
  const auto grey = [&](W h) {
    const __m64 s = (h + (W{_mm_srli_si64(h.v, 16)} + W{_mm_srli_si64(h.v, 32)})).v;
    const __m64 s2 = _mm_unpacklo_pi16(s, s);
    __m64 all = _mm_unpacklo_pi32(s2, s2);
    if (mode == Byte3::OwnGrey)
      all = _mm_or_si64(_mm_andnot_si64(lane3, all), _mm_and_si64(lane3, (h * W::splat(3)).v));
    return mulhi(W{all}, third);
  };
  const auto toward = [&](W h, W g) { return sar<8>((h - g) * L); };
  const W lo = widen_lo(p), hi = widen_hi(p), glo = grey(lo), ghi = grey(hi);
  const M64<false, 2> r =
      add_wrap_u8(narrow_us(glo, ghi), narrow_s(toward(lo, glo), toward(hi, ghi)));
  return {r.v};
}
#endif

#if defined(GFX_LANES_256)
// c' = (L * c + (256 - L) * g) >> 8, the same as pull(c, g, L), with
// g = (S * 21845) >> 16 by byte multiply-adds. (b0 + b1, b2) times
// (21845, 21845) gives S * 21845 in each pixel's 32 bits, below 2^24, so g is
// its byte 2. Byte 3's own grey, (3 * p3 * 21845) >> 16, is p3 - 1 (0 stays
// 0), close enough that the pull leaves it there. The pull is one multiply-add
// of the bytes (c, g), taken signed about 128, by (L, 256 - L):
// L * c + (256 - L) * g - 32768 lies in 16 signed bits, and shifted down by 8
// it is the result less 128. Level 0 is the grey itself (256 is no byte).
template <HasShuffles V>
inline V monotone(V p, unsigned level, Byte3 mode) {
  using W = Words<V>;
  const W sum = maddubs(p, V::splat(0x00010101u));
  V g = spread_byte2(madd(sum, W::splat(21845)), mode == Byte3::PixelGrey);
  if (mode == Byte3::OwnGrey)
    g = or_bits(g, and_bits(subs_u8(p, V::splat(0x01000000u)), V::splat(0xFF000000u)));
  if (level == 0) return g;
  const V bias = V::splat(0x80808080u);
  const V weights = V::splat((level | (256 - level) << 8) * 0x10001u);
  const V c = xor_bits(p, bias), toward = xor_bits(g, bias);
  return xor_bits(narrow_s(sar<8>(maddubs(weights, zip_lo(c, toward))),
                           sar<8>(maddubs(weights, zip_hi(c, toward)))),
                  bias);
}
#endif

// (a + b + c + d) >> 2, byte by byte.
template <HasWords V>
inline V mean4_u8(V a, V b, V c, V d) {
  return through_words([](auto w, auto x, auto y, auto z) { return shr<2>((w + x) + (y + z)); }, a,
                       b, c, d);
}
#endif

}  // namespace gfx::simd
