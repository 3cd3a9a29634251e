/* SPDX-License-Identifier: MIT */
// The conversions' kernels: table look-ups and gathers, which load one
// element at a time (they walk GatherLanes), and the 24-bit packing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gfx/simd/isa.h"
#include "gfx/simd/lanes.h"
#include "gfx/simd/span.h"

namespace gfx::simd {

// Entry n of a table of 32-bit words, which may lie at any address.
inline uint32_t entry(const uint32_t* table, size_t n) {
  uint32_t v;
  std::memcpy(&v, table + n, sizeof v);
  return v;
}

// Table look-up by byte 0 of each pixel.
template <class T>
inline Swar<T> lookup(Swar<T> s, const uint32_t* table) {
  T r = 0;
  for (unsigned k = 0; k < sizeof(T) / 4; ++k)
    r |= T{entry(table, (s.v >> (32 * k)) & 0xFF)} << (32 * k);
  return {r};
}

// The 32-bit word at base + offset for each offset (a byte distance, any
// alignment, negative allowed).
template <class T>
inline Swar<T> gather_bytes(const void* base, Swar<T> offsets) {
  T r = 0;
  for (unsigned k = 0; k < sizeof(T) / 4; ++k) {
    const auto o = static_cast<int32_t>(static_cast<uint32_t>(offsets.v >> (32 * k)));
    uint32_t w;
    std::memcpy(&w, static_cast<const unsigned char*>(base) + o, 4);
    r |= T{w} << (32 * k);
  }
  return {r};
}

// Whether some word k of a gathered group (word k at base + offset k) would
// read a byte of words 0 to k - 1 of the group's destination `out`, which
// the order one word at a time writes first. A single word never does.
template <class T>
inline bool reads_own_group(const void*, Swar<T>, const void*) {
  static_assert(sizeof(T) == 4, "one word");
  return false;
}

#if defined(GFX_LANES_128)
// Word k reads bytes of words 0 to k - 1 when base + offset - out lies in
// [-3, 4k - 1]: plus 3, below 4k + 3 unsigned. Taken in 32 bits the test can
// also hold for a word far away, which only costs the slower order.
inline bool reads_own_group(const void* base, V128 offsets, const void* out) {
  const auto apart =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base) - reinterpret_cast<uintptr_t>(out));
  const __m128i flip = _mm_set1_epi32(INT32_MIN);  // unsigned order by signed compares
  const __m128i t = _mm_add_epi32(offsets.v, _mm_set1_epi32(static_cast<int>(apart + 3)));
  const __m128i limit = _mm_setr_epi32(0, 7, 11, 15);
  const __m128i reads = _mm_cmplt_epi32(_mm_xor_si128(t, flip), _mm_xor_si128(limit, flip));
  return _mm_movemask_epi8(reads) != 0;
}

inline V128 lookup(V128 s, const uint32_t* table) {
  alignas(16) uint32_t e[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(e), s.v);
  return {_mm_setr_epi32(
      static_cast<int>(entry(table, e[0] & 0xFF)), static_cast<int>(entry(table, e[1] & 0xFF)),
      static_cast<int>(entry(table, e[2] & 0xFF)), static_cast<int>(entry(table, e[3] & 0xFF)))};
}
inline V128 gather_bytes(const void* base, V128 offsets) {
  alignas(16) uint32_t e[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(e), offsets.v);
  alignas(16) uint32_t w[4];
  for (int k = 0; k < 4; ++k) w[k] = gather_bytes(base, Px{e[k]}).v;
  return {_mm_load_si128(reinterpret_cast<const __m128i*>(w))};
}
#endif

// Four pixels P0..P3 packed to twelve bytes, P0 | P1 << 24 | P2 << 48 |
// P3 << 72: the fourth byte of P0, P1 and P2 is ORed into the first byte of
// the next pixel, that of P3 is dropped.
inline void pack24_group(const uint32_t* src, uint8_t* out) {
  uint32_t p[4];
  std::memcpy(p, src, sizeof p);
  const uint64_t lo = uint64_t{p[0]} | uint64_t{p[1]} << 24 | uint64_t{p[2]} << 48;
  const uint32_t hi = p[2] >> 16 | p[3] << 8;
  std::memcpy(out, &lo, 8);
  std::memcpy(out + 8, &hi, 4);
}

#if defined(GFX_LANES_128)
// The same for a register of four pixels, into the low twelve bytes; bytes 12
// to 15 are 0.
inline __m128i pack24(__m128i p) {
#if defined(GFX_LANES_256)
  // Byte shuffles: the pixels' bytes 0 to 2 and 3 in place, ORed with the
  // next pixels' byte 0 moved onto those bytes 3.
  const __m128i body = _mm_setr_epi8(0, 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, -1, -1, -1, -1);
  const __m128i carry = _mm_setr_epi8(-1, -1, -1, 4, -1, -1, 8, -1, -1, 12, -1, -1, -1, -1, -1, -1);
  return _mm_or_si128(_mm_shuffle_epi8(p, body), _mm_shuffle_epi8(p, carry));
#else
  // Shifts and ORs: each 64-bit half becomes Pk | Pk+1 << 24 (seven bytes),
  // and the upper half moves down to bit 48.
  const __m128i half = _mm_or_si128(_mm_and_si128(p, _mm_set_epi32(0, -1, 0, -1)),
                                    _mm_slli_epi64(_mm_srli_epi64(p, 32), 24));
  const __m128i x = _mm_or_si128(_mm_move_epi64(half), _mm_slli_si128(_mm_srli_si128(half, 8), 6));
  return _mm_and_si128(x, _mm_set_epi32(0, -1, -1, -1));
#endif
}

// Four groups, 64 bytes read first, into three whole 16-byte stores.
inline void pack24_four_groups(const uint32_t* src, uint8_t* out) {
  const __m128i g0 = pack24(V128::load(src).v), g1 = pack24(V128::load(src + 4).v);
  const __m128i g2 = pack24(V128::load(src + 8).v), g3 = pack24(V128::load(src + 12).v);
  V128{_mm_or_si128(g0, _mm_slli_si128(g1, 12))}.store(out);
  V128{_mm_or_si128(_mm_srli_si128(g1, 4), _mm_slli_si128(g2, 8))}.store(out + 16);
  V128{_mm_or_si128(_mm_srli_si128(g2, 8), _mm_slli_si128(g3, 4))}.store(out + 32);
}
#endif

#if defined(GFX_LANES_64)
// The same in MMX registers for two groups, 32 bytes read first, into three
// 8-byte stores. Each group's pairs p01, p23 become P0 | P1 << 24 | P2 << 48
// (eight bytes) and P2 >> 16 | P3 << 8 (the low four bytes of a register).
inline void pack24_two_groups(const uint32_t* src, uint8_t* out) {
  const __m64 low32 = _mm_set_pi32(0, -1);
  const auto pack = [&](__m64 p01, __m64 p23, __m64& head, __m64& tail) {
    const __m64 lo =
        _mm_or_si64(_mm_and_si64(p01, low32), _mm_slli_si64(_mm_srli_si64(p01, 32), 24));
    head = _mm_or_si64(lo, _mm_slli_si64(p23, 48));
    tail = _mm_or_si64(_mm_srli_si64(_mm_and_si64(p23, low32), 16),
                       _mm_slli_si64(_mm_srli_si64(p23, 32), 8));
  };
  const __m64 a01 = V64::load(src).v, a23 = V64::load(src + 2).v;
  const __m64 b01 = V64::load(src + 4).v, b23 = V64::load(src + 6).v;
  __m64 h0, t0, h1, t1;
  pack(a01, a23, h0, t0);
  pack(b01, b23, h1, t1);
  V64{h0}.store(out);
  V64{_mm_unpacklo_pi32(t0, h1)}.store(out + 8);
  V64{_mm_unpackhi_pi32(h1, _mm_slli_si64(t1, 32))}.store(out + 16);
}
#endif

#if defined(GFX_LANES_256)
// Eight groups, 128 bytes read first, into three whole 32-byte stores. Each
// register of two groups is packed in its halves as pack24 does, then its six
// words of output are moved (one cross-half permute) to where they land in
// the 96 bytes, and neighbouring registers are merged word by word.
inline void pack24_eight_groups(const uint32_t* src, uint8_t* out) {
  const __m256i body = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(0, 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, -1, -1, -1, -1));
  const __m256i carry = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(-1, -1, -1, 4, -1, -1, 8, -1, -1, 12, -1, -1, -1, -1, -1, -1));
  auto pack = [&](const uint32_t* s, __m256i to) {
    const __m256i p = V256::load(s).v;
    const __m256i q = _mm256_or_si256(_mm256_shuffle_epi8(p, body), _mm256_shuffle_epi8(p, carry));
    return _mm256_permutevar8x32_epi32(q, to);
  };
  // Words 0-2 and 4-6 of each register hold its output; 7 marks a word not taken.
  const __m256i r0 = pack(src, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
  const __m256i r1 = pack(src + 8, _mm256_setr_epi32(2, 4, 5, 6, 7, 7, 0, 1));
  const __m256i r2 = pack(src + 16, _mm256_setr_epi32(5, 6, 7, 7, 0, 1, 2, 4));
  const __m256i r3 = pack(src + 24, _mm256_setr_epi32(7, 7, 0, 1, 2, 4, 5, 6));
  V256{_mm256_blend_epi32(r0, r1, 0xC0)}.store(out);
  V256{_mm256_blend_epi32(r1, r2, 0xF0)}.store(out + 32);
  V256{_mm256_blend_epi32(r2, r3, 0xFC)}.store(out + 64);
}
#endif

// `groups` groups of four pixels from src, packed one after the other to
// out, in order: a group that reads what an earlier one wrote sees it.
inline void pack24_run(uint8_t* out, const uint32_t* src, size_t groups) {
  // k groups through pack, which reads all 16k bytes before it writes: not
  // where the output lies less than that ahead of the source. It falls back
  // 4k bytes a step, so this is asked every step.
  [[maybe_unused]] const auto take = [&](size_t k, auto pack) {
    if (groups < k || just_ahead(out, src, 16 * k)) return false;
    pack(src, out);
    groups -= k;
    src += 4 * k;
    out += 12 * k;
    return true;
  };
  while (groups > 0) {
#if defined(GFX_LANES_256)
    if (take(8, pack24_eight_groups)) continue;
#endif
#if defined(GFX_LANES_128)
    if (take(4, pack24_four_groups)) continue;
#endif
#if defined(GFX_LANES_64)
    if (take(2, pack24_two_groups)) continue;
#endif
    pack24_group(src, out);  // nothing is written past the last group
    --groups;
    src += 4;
    out += 12;
  }
}

}  // namespace gfx::simd
