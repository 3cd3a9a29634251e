/* SPDX-License-Identifier: MIT */
// 16-bit lanes, for kernels that need more than byte precision.
//
// W128 and W256 hold the bytes of half a V128 or V256, widened: widen_lo and
// widen_hi take the lower and the upper half, narrow_us and narrow_s put two
// halves back with unsigned or signed saturation. A kernel written over them
// once serves both widths. Four consecutive lanes are one pixel's bytes 0 to
// 3, and permute_px rearranges them within every pixel alike. The arithmetic
// wraps at 16 bits, as the instructions do.
//
// PixelWords is the same idea for a single pixel, in the general registers
// where the processor has no lanes.
#pragma once

#include <cstdint>

#include "gfx/frame/pixel.h"
#include "gfx/simd/isa.h"
#include "gfx/simd/lanes.h"

namespace gfx::simd {

#if defined(GFX_LANES_128)
struct W128 {
  __m128i v;
  static W128 splat(uint16_t c) { return {_mm_set1_epi16(static_cast<short>(c))}; }
};
inline W128 widen_lo(V128 p) { return {_mm_unpacklo_epi8(p.v, _mm_setzero_si128())}; }
inline W128 widen_hi(V128 p) { return {_mm_unpackhi_epi8(p.v, _mm_setzero_si128())}; }
inline V128 narrow_us(W128 lo, W128 hi) { return {_mm_packus_epi16(lo.v, hi.v)}; }
inline V128 narrow_s(W128 lo, W128 hi) { return {_mm_packs_epi16(lo.v, hi.v)}; }
inline V128 add_wrap_u8(V128 a, V128 b) { return {_mm_add_epi8(a.v, b.v)}; }
inline W128 operator+(W128 a, W128 b) { return {_mm_add_epi16(a.v, b.v)}; }
inline W128 operator-(W128 a, W128 b) { return {_mm_sub_epi16(a.v, b.v)}; }
inline W128 operator*(W128 a, W128 b) { return {_mm_mullo_epi16(a.v, b.v)}; }
inline W128 mulhi(W128 a, W128 b) { return {_mm_mulhi_epi16(a.v, b.v)}; }
inline W128 mulhi_u(W128 a, W128 b) { return {_mm_mulhi_epu16(a.v, b.v)}; }
// The bytes of the lower (upper) half times 256: each in the upper byte of its lane.
inline W128 widen_lo_x256(V128 p) { return {_mm_unpacklo_epi8(_mm_setzero_si128(), p.v)}; }
inline W128 widen_hi_x256(V128 p) { return {_mm_unpackhi_epi8(_mm_setzero_si128(), p.v)}; }
template <int n>
inline W128 shr(W128 a) {
  return {_mm_srli_epi16(a.v, n)};
}
template <int n>
inline W128 sar(W128 a) {
  return {_mm_srai_epi16(a.v, n)};
}
template <int i0, int i1, int i2, int i3>
inline W128 permute_px(W128 a) {
  constexpr int order = i0 | i1 << 2 | i2 << 4 | i3 << 6;
  return {_mm_shufflehi_epi16(_mm_shufflelo_epi16(a.v, order), order)};
}
template <class V>
struct WordsOf;
template <>
struct WordsOf<V128> {
  using type = W128;
};
#endif

#if defined(GFX_LANES_NEON)
// The same lanes in a NEON register, with the x86 instructions' results:
// the narrowings read each lane as a signed number, the high multiplies
// keep the upper half of the full 32-bit product, and the shifts by 16 or
// more give 0 (or the sign).
struct W128 {
  uint16x8_t v;
  static W128 splat(uint16_t c) { return {vdupq_n_u16(c)}; }
};
inline int16x8_t signed_lanes(W128 a) { return vreinterpretq_s16_u16(a.v); }
inline W128 widen_lo(V128 p) { return {vmovl_u8(vget_low_u8(p.v))}; }
inline W128 widen_hi(V128 p) { return {vmovl_high_u8(p.v)}; }
inline V128 narrow_us(W128 lo, W128 hi) {
  return {vqmovun_high_s16(vqmovun_s16(signed_lanes(lo)), signed_lanes(hi))};
}
inline V128 narrow_s(W128 lo, W128 hi) {
  return {vreinterpretq_u8_s8(vqmovn_high_s16(vqmovn_s16(signed_lanes(lo)), signed_lanes(hi)))};
}
inline V128 add_wrap_u8(V128 a, V128 b) { return {vaddq_u8(a.v, b.v)}; }
inline W128 operator+(W128 a, W128 b) { return {vaddq_u16(a.v, b.v)}; }
inline W128 operator-(W128 a, W128 b) { return {vsubq_u16(a.v, b.v)}; }
inline W128 operator*(W128 a, W128 b) { return {vmulq_u16(a.v, b.v)}; }
// The upper halves of the 32-bit products, which are the odd 16-bit lanes
// of the widening multiplies' results.
inline W128 mulhi(W128 a, W128 b) {
  const int16x8_t x = signed_lanes(a), y = signed_lanes(b);
  const int32x4_t lo = vmull_s16(vget_low_s16(x), vget_low_s16(y)), hi = vmull_high_s16(x, y);
  return {vreinterpretq_u16_s16(vuzp2q_s16(vreinterpretq_s16_s32(lo), vreinterpretq_s16_s32(hi)))};
}
inline W128 mulhi_u(W128 a, W128 b) {
  const uint32x4_t lo = vmull_u16(vget_low_u16(a.v), vget_low_u16(b.v));
  const uint32x4_t hi = vmull_high_u16(a.v, b.v);
  return {vuzp2q_u16(vreinterpretq_u16_u32(lo), vreinterpretq_u16_u32(hi))};
}
inline W128 widen_lo_x256(V128 p) { return {vshll_n_u8(vget_low_u8(p.v), 8)}; }
inline W128 widen_hi_x256(V128 p) { return {vshll_high_n_u8(p.v, 8)}; }
template <int n>
inline W128 shr(W128 a) {
  static_assert(n >= 0 && n <= 16);
  if constexpr (n == 0)
    return a;
  else
    return {vshrq_n_u16(a.v, n)};
}
template <int n>
inline W128 sar(W128 a) {
  static_assert(n >= 0 && n <= 16);
  if constexpr (n == 0)
    return a;
  else
    return {vreinterpretq_u16_s16(vshrq_n_s16(signed_lanes(a), n))};
}
// One byte table look-up: word k of each pixel takes that pixel's word i_k.
template <int i0, int i1, int i2, int i3>
inline W128 permute_px(W128 a) {
  static_assert(i0 >= 0 && i0 < 4 && i1 >= 0 && i1 < 4 && i2 >= 0 && i2 < 4 && i3 >= 0 && i3 < 4);
  constexpr int order[4] = {i0, i1, i2, i3};
  alignas(16) static constexpr uint8_t index[16] = {
      uint8_t(2 * order[0]),     uint8_t(2 * order[0] + 1), uint8_t(2 * order[1]),
      uint8_t(2 * order[1] + 1), uint8_t(2 * order[2]),     uint8_t(2 * order[2] + 1),
      uint8_t(2 * order[3]),     uint8_t(2 * order[3] + 1), uint8_t(8 + 2 * order[0]),
      uint8_t(9 + 2 * order[0]), uint8_t(8 + 2 * order[1]), uint8_t(9 + 2 * order[1]),
      uint8_t(8 + 2 * order[2]), uint8_t(9 + 2 * order[2]), uint8_t(8 + 2 * order[3]),
      uint8_t(9 + 2 * order[3])};
  return {vreinterpretq_u16_u8(vqtbl1q_u8(vreinterpretq_u8_u16(a.v), vld1q_u8(index)))};
}
template <class V>
struct WordsOf;
template <>
struct WordsOf<V128> {
  using type = W128;
};
// (s * f) >> 8 byte by byte, as scale_u8 below gives it, in one widening
// byte multiply and one narrowing shift a half.
inline V128 scale_u8(V128 s, V128 f) {
  return {vshrn_high_n_u16(vshrn_n_u16(vmull_u8(vget_low_u8(s.v), vget_low_u8(f.v)), 8),
                           vmull_high_u8(s.v, f.v), 8)};
}
#endif

#if defined(GFX_LANES_64)
// One pixel's four bytes as 16-bit lanes of an MMX register: widen_lo takes
// pixel 0 of a pair, widen_hi pixel 1. Sse as for M64: mulhi_u and
// permute_px are instructions of the integer-SSE paths alone.
template <bool Sse>
struct W64 {
  __m64 v;
  static W64 splat(uint16_t c) { return {_mm_set1_pi16(static_cast<short>(c))}; }
};
template <bool S, size_t N>
inline W64<S> widen_lo(M64<S, N> p) {
  return {_mm_unpacklo_pi8(p.v, _mm_setzero_si64())};
}
template <bool S, size_t N>
inline W64<S> widen_hi(M64<S, N> p) {
  return {_mm_unpackhi_pi8(p.v, _mm_setzero_si64())};
}
template <bool S>
inline M64<S, 2> narrow_us(W64<S> lo, W64<S> hi) {
  return {_mm_packs_pu16(lo.v, hi.v)};
}
template <bool S>
inline M64<S, 2> narrow_s(W64<S> lo, W64<S> hi) {
  return {_mm_packs_pi16(lo.v, hi.v)};
}
template <bool S, size_t N>
inline M64<S, N> add_wrap_u8(M64<S, N> a, M64<S, N> b) {
  return {_mm_add_pi8(a.v, b.v)};
}
template <bool S>
inline W64<S> operator+(W64<S> a, W64<S> b) {
  return {_mm_add_pi16(a.v, b.v)};
}
template <bool S>
inline W64<S> operator-(W64<S> a, W64<S> b) {
  return {_mm_sub_pi16(a.v, b.v)};
}
template <bool S>
inline W64<S> operator*(W64<S> a, W64<S> b) {
  return {_mm_mullo_pi16(a.v, b.v)};
}
template <bool S>
inline W64<S> mulhi(W64<S> a, W64<S> b) {
  return {_mm_mulhi_pi16(a.v, b.v)};
}
// PMULHUW, on MMX registers.
inline W64<true> mulhi_u(W64<true> a, W64<true> b) {
  __asm__("pmulhuw %1, %0" : "+y"(a.v) : "y"(b.v));
  return a;
}
template <bool S, size_t N>
inline W64<S> widen_lo_x256(M64<S, N> p) {
  return {_mm_unpacklo_pi8(_mm_setzero_si64(), p.v)};
}
template <bool S, size_t N>
inline W64<S> widen_hi_x256(M64<S, N> p) {
  return {_mm_unpackhi_pi8(_mm_setzero_si64(), p.v)};
}
template <int n, bool S>
inline W64<S> shr(W64<S> a) {
  return {_mm_srli_pi16(a.v, n)};
}
template <int n, bool S>
inline W64<S> sar(W64<S> a) {
  return {_mm_srai_pi16(a.v, n)};
}
// PSHUFW, on MMX registers.
template <int i0, int i1, int i2, int i3>
inline W64<true> permute_px(W64<true> a) {
  constexpr int order = i0 | i1 << 2 | i2 << 4 | i3 << 6;
  __m64 r;
  __asm__("pshufw %2, %1, %0" : "=y"(r) : "y"(a.v), "i"(order));
  return {r};
}
template <class V>
struct WordsOf;
template <bool S, size_t N>
struct WordsOf<M64<S, N>> {
  using type = W64<S>;
};
#endif

#if defined(GFX_LANES_256)
// The halves are taken within each 128-bit half of the register, as the
// instructions do; narrowing puts them back in the same places.
struct W256 {
  __m256i v;
  static W256 splat(uint16_t c) { return {_mm256_set1_epi16(static_cast<short>(c))}; }
};
inline W256 widen_lo(V256 p) { return {_mm256_unpacklo_epi8(p.v, _mm256_setzero_si256())}; }
inline W256 widen_hi(V256 p) { return {_mm256_unpackhi_epi8(p.v, _mm256_setzero_si256())}; }
inline V256 narrow_us(W256 lo, W256 hi) { return {_mm256_packus_epi16(lo.v, hi.v)}; }
inline V256 narrow_s(W256 lo, W256 hi) { return {_mm256_packs_epi16(lo.v, hi.v)}; }
inline V256 add_wrap_u8(V256 a, V256 b) { return {_mm256_add_epi8(a.v, b.v)}; }
inline W256 operator+(W256 a, W256 b) { return {_mm256_add_epi16(a.v, b.v)}; }
inline W256 operator-(W256 a, W256 b) { return {_mm256_sub_epi16(a.v, b.v)}; }
inline W256 operator*(W256 a, W256 b) { return {_mm256_mullo_epi16(a.v, b.v)}; }
inline W256 mulhi(W256 a, W256 b) { return {_mm256_mulhi_epi16(a.v, b.v)}; }
inline W256 mulhi_u(W256 a, W256 b) { return {_mm256_mulhi_epu16(a.v, b.v)}; }
inline W256 widen_lo_x256(V256 p) { return {_mm256_unpacklo_epi8(_mm256_setzero_si256(), p.v)}; }
inline W256 widen_hi_x256(V256 p) { return {_mm256_unpackhi_epi8(_mm256_setzero_si256(), p.v)}; }
template <int n>
inline W256 shr(W256 a) {
  return {_mm256_srli_epi16(a.v, n)};
}
template <int n>
inline W256 sar(W256 a) {
  return {_mm256_srai_epi16(a.v, n)};
}
template <int i0, int i1, int i2, int i3>
inline W256 permute_px(W256 a) {
  constexpr int order = i0 | i1 << 2 | i2 << 4 | i3 << 6;
  return {_mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a.v, order), order)};
}
template <>
struct WordsOf<V256> {
  using type = W256;
};
#endif

#if defined(GFX_HAS_WORDS)
// The lane types that have 16-bit lanes, and those lanes.
template <class V>
concept HasWords = requires {
  typename WordsOf<V>::type;
};
template <class V>
using Words = typename WordsOf<V>::type;

// f applied to the bytes of its arguments widened to 16 bits, the lower
// halves and then the upper ones, narrowed back with unsigned saturation.
template <class F, class V, class... Vs>
inline V through_words(F f, V v, Vs... vs) {
  return narrow_us(f(widen_lo(v), widen_lo(vs)...), f(widen_hi(v), widen_hi(vs)...));
}

// (s * f) >> 8, byte by byte: the upper half of (s * 256) * f, taken in
// one unsigned multiply with no shift, where the lanes have that multiply;
// else the low half of s * f, which never exceeds 16 bits, shifted down.
template <HasWords V>
inline V scale_u8(V s, V f) {
  using W = Words<V>;
  if constexpr (requires(W w) { mulhi_u(w, w); })
    return narrow_us(mulhi_u(widen_lo_x256(s), widen_lo(f)),
                     mulhi_u(widen_hi_x256(s), widen_hi(f)));
  else
    return narrow_us(shr<8>(widen_lo(s) * widen_lo(f)), shr<8>(widen_hi(s) * widen_hi(f)));
}
#endif

#if defined(GFX_LANES_256)
// Byte shuffles and byte multiply-adds, on both widths: every processor with
// the 256-bit lanes has them. Like the instructions, they work within each
// 128-bit half.
inline V128 xor_bits(V128 a, V128 b) { return {_mm_xor_si128(a.v, b.v)}; }
inline V128 or_bits(V128 a, V128 b) { return {_mm_or_si128(a.v, b.v)}; }
inline V128 and_bits(V128 a, V128 b) { return {_mm_and_si128(a.v, b.v)}; }
// Bytes a0 b0 a1 b1 ... of the lower (upper) halves: a in the low byte of each lane.
inline V128 zip_lo(V128 a, V128 b) { return {_mm_unpacklo_epi8(a.v, b.v)}; }
inline V128 zip_hi(V128 a, V128 b) { return {_mm_unpackhi_epi8(a.v, b.v)}; }
// u0 * s0 + u1 * s1 for each lane, u unsigned and s signed bytes; the sum
// saturates at 16 bits.
inline W128 maddubs(V128 u, V128 s) { return {_mm_maddubs_epi16(u.v, s.v)}; }
// a0 * b0 + a1 * b1, signed, for each pair of lanes: 32 bits per pixel.
inline W128 madd(W128 a, W128 b) { return {_mm_madd_epi16(a.v, b.v)}; }
// Byte 2 of each pixel's 32 bits copied to its bytes 0 to 2, and to byte 3
// as well when `all` (else byte 3 is 0: an index with bit 7 set clears).
inline __m128i byte2_index(bool all) {
  const char t = all ? 0 : char(-128);
  return _mm_setr_epi8(2, 2, 2, char(2 | t), 6, 6, 6, char(6 | t), 10, 10, 10, char(10 | t), 14, 14,
                       14, char(14 | t));
}
inline V128 spread_byte2(W128 w, bool all) { return {_mm_shuffle_epi8(w.v, byte2_index(all))}; }

inline V256 xor_bits(V256 a, V256 b) { return {_mm256_xor_si256(a.v, b.v)}; }
inline V256 or_bits(V256 a, V256 b) { return {_mm256_or_si256(a.v, b.v)}; }
inline V256 and_bits(V256 a, V256 b) { return {_mm256_and_si256(a.v, b.v)}; }
inline V256 zip_lo(V256 a, V256 b) { return {_mm256_unpacklo_epi8(a.v, b.v)}; }
inline V256 zip_hi(V256 a, V256 b) { return {_mm256_unpackhi_epi8(a.v, b.v)}; }
inline W256 maddubs(V256 u, V256 s) { return {_mm256_maddubs_epi16(u.v, s.v)}; }
inline W256 madd(W256 a, W256 b) { return {_mm256_madd_epi16(a.v, b.v)}; }
inline V256 spread_byte2(W256 w, bool all) {
  return {_mm256_shuffle_epi8(w.v, _mm256_broadcastsi128_si256(byte2_index(all)))};
}

// The lane types that also have the byte shuffles.
template <class V>
concept HasShuffles = HasWords<V> && requires(V v) {
  maddubs(v, v);
};
#endif

template <class T>
inline Swar<T> scale_u8(Swar<T> s, Swar<T> f) {
  return {bytewise(s.v, f.v, [](unsigned a, unsigned b) { return (a * b) >> 8; })};
}

// Four 16-bit lanes, one for each byte of a pixel.
#if defined(GFX_LANES_64)
struct PixelWords {
  __m64 v;
};
inline PixelWords widen(uint32_t p) {
  return {_mm_unpacklo_pi8(_mm_cvtsi32_si64(static_cast<int>(p)), _mm_setzero_si64())};
}
inline uint32_t narrow_sat(PixelWords w) {
  return static_cast<uint32_t>(_mm_cvtsi64_si32(_mm_packs_pu16(w.v, w.v)));
}
inline PixelWords words(uint16_t l0, uint16_t l1, uint16_t l2, uint16_t l3) {
  return {_mm_setr_pi16(static_cast<short>(l0), static_cast<short>(l1), static_cast<short>(l2),
                        static_cast<short>(l3))};
}
inline PixelWords operator+(PixelWords a, PixelWords b) { return {_mm_add_pi16(a.v, b.v)}; }
inline PixelWords operator-(PixelWords a, PixelWords b) { return {_mm_sub_pi16(a.v, b.v)}; }
inline PixelWords mulhi_i16(PixelWords a, PixelWords b) { return {_mm_mulhi_pi16(a.v, b.v)}; }
inline PixelWords shl(PixelWords a, int n) { return {_mm_sll_pi16(a.v, _mm_cvtsi32_si64(n))}; }
#elif defined(GFX_LANES_128)
struct PixelWords {
  __m128i v;  // lanes 0 to 3; the upper half is unused
};
inline PixelWords widen(uint32_t p) {
  return {_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), _mm_setzero_si128())};
}
// Each lane clamped to 0..255 as a signed number, back to one pixel.
inline uint32_t narrow_sat(PixelWords w) {
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w.v, w.v)));
}
inline PixelWords words(uint16_t l0, uint16_t l1, uint16_t l2, uint16_t l3) {
  return {_mm_setr_epi16(static_cast<short>(l0), static_cast<short>(l1), static_cast<short>(l2),
                         static_cast<short>(l3), 0, 0, 0, 0)};
}
inline PixelWords operator+(PixelWords a, PixelWords b) { return {_mm_add_epi16(a.v, b.v)}; }
inline PixelWords operator-(PixelWords a, PixelWords b) { return {_mm_sub_epi16(a.v, b.v)}; }
// High half of the signed 32-bit product of each lane pair.
inline PixelWords mulhi_i16(PixelWords a, PixelWords b) { return {_mm_mulhi_epi16(a.v, b.v)}; }
inline PixelWords shl(PixelWords a, int n) { return {_mm_sll_epi16(a.v, _mm_cvtsi32_si128(n))}; }
#elif defined(GFX_LANES_NEON)
struct PixelWords {
  int16x4_t v;
};
inline PixelWords widen(uint32_t p) {
  return {vreinterpret_s16_u16(vget_low_u16(vmovl_u8(vreinterpret_u8_u32(vdup_n_u32(p)))))};
}
inline uint32_t narrow_sat(PixelWords w) {
  return vget_lane_u32(vreinterpret_u32_u8(vqmovun_s16(vcombine_s16(w.v, w.v))), 0);
}
inline PixelWords words(uint16_t l0, uint16_t l1, uint16_t l2, uint16_t l3) {
  const uint16_t l[4] = {l0, l1, l2, l3};
  return {vreinterpret_s16_u16(vld1_u16(l))};
}
inline PixelWords operator+(PixelWords a, PixelWords b) { return {vadd_s16(a.v, b.v)}; }
inline PixelWords operator-(PixelWords a, PixelWords b) { return {vsub_s16(a.v, b.v)}; }
inline PixelWords mulhi_i16(PixelWords a, PixelWords b) {
  return {vshrn_n_s32(vmull_s16(a.v, b.v), 16)};
}
inline PixelWords shl(PixelWords a, int n) {
  return {vshl_s16(a.v, vdup_n_s16(static_cast<int16_t>(n)))};
}
#else
struct PixelWords {
  uint16_t v[4];
};
inline PixelWords widen(uint32_t p) {
  return {{uint16_t(byte_of(p, 0)), uint16_t(byte_of(p, 1)), uint16_t(byte_of(p, 2)),
           uint16_t(byte_of(p, 3))}};
}
inline uint32_t narrow_sat(PixelWords w) {
  uint32_t r = 0;
  for (unsigned k = 0; k < 4; ++k) {
    const int16_t s = static_cast<int16_t>(w.v[k]);
    r |= static_cast<uint32_t>(s < 0 ? 0 : s > 255 ? 255 : s) << (8 * k);
  }
  return r;
}
inline PixelWords words(uint16_t l0, uint16_t l1, uint16_t l2, uint16_t l3) {
  return {{l0, l1, l2, l3}};
}
template <class F>
inline PixelWords lanewise(PixelWords a, PixelWords b, F f) {
  PixelWords r;
  for (unsigned k = 0; k < 4; ++k) r.v[k] = static_cast<uint16_t>(f(a.v[k], b.v[k]));
  return r;
}
inline PixelWords operator+(PixelWords a, PixelWords b) {
  return lanewise(a, b, [](unsigned x, unsigned y) { return x + y; });
}
inline PixelWords operator-(PixelWords a, PixelWords b) {
  return lanewise(a, b, [](unsigned x, unsigned y) { return x - y; });
}
inline PixelWords mulhi_i16(PixelWords a, PixelWords b) {
  return lanewise(a, b, [](uint16_t x, uint16_t y) {
    return (int32_t{static_cast<int16_t>(x)} * static_cast<int16_t>(y)) >> 16;
  });
}
inline PixelWords shl(PixelWords a, int n) {
  return lanewise(a, a, [n](unsigned x, unsigned) { return x << n; });
}
#endif

}  // namespace gfx::simd
