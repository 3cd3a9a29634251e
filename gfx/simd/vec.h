// The one place that knows the instruction set. Kernels are written once
// over the lane types below and the walk() driver; the build picks the
// widest lanes with GFX_ISA_AVX2 or GFX_ISA_SSE2, and with neither it falls
// back to pixels in general registers. Every lane type gives the same result
// per pixel, so a kernel's result never depends on the register width.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gfx/frame/pixel.h"

#if defined(GFX_ISA_AVX2)
#include <immintrin.h>
#elif defined(GFX_ISA_SSE2)
#include <emmintrin.h>
#endif

namespace gfx::simd {

// One pixel (uint32_t) or a pair (uint64_t) in a general register.
template <class T>
struct Swar {
  T v;
  static constexpr size_t kPixels = sizeof(T) / 4;
  static Swar load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return {v};
  }
  static Swar splat(uint32_t c) {
    T v = c;
    if constexpr (sizeof(T) == 8) v |= static_cast<T>(c) << 32;
    return {v};
  }
  void store(void* p) const { std::memcpy(p, &v, sizeof v); }
  // A store that bypasses the caches where the processor has one; any
  // alignment.
  void stream(void* p) const {
#if defined(GFX_ISA_SSE2) || defined(GFX_ISA_AVX2)
    if constexpr (sizeof(T) == 4) {
      _mm_stream_si32(static_cast<int*>(p), static_cast<int>(v));
      return;
    }
#endif
    store(p);
  }
};
using Px = Swar<uint32_t>;
using Pair = Swar<uint64_t>;

template <class T>
inline Swar<T> adds_u8(Swar<T> a, Swar<T> b) {
  return {sat_add_bytes(a.v, b.v)};
}
template <class T>
inline Swar<T> subs_u8(Swar<T> a, Swar<T> b) {
  return {sat_sub_bytes(a.v, b.v)};
}
template <class T>
inline Swar<T> scale_u8(Swar<T> s, Swar<T> f) {
  return {bytewise(s.v, f.v, [](unsigned a, unsigned b) { return (a * b) >> 8; })};
}

// select(m, a, b) takes a under the bits of m that are set and b elsewhere.
template <class T>
inline Swar<T> select(Swar<T> m, Swar<T> a, Swar<T> b) {
  return {(a.v & m.v) | (b.v & ~m.v)};
}

// Each pixel of s that is not 0 (all 32 bits), else the pixel of d.
template <class T>
inline Swar<T> nonzero_else(Swar<T> s, Swar<T> d) {
  T r = 0;
  for (unsigned k = 0; k < sizeof(T) / 4; ++k) {
    const T lane = T{0xFFFFFFFFu} << (32 * k);
    r |= (s.v & lane) != 0 ? s.v & lane : d.v & lane;
  }
  return {r};
}

#if defined(GFX_ISA_SSE2) || defined(GFX_ISA_AVX2)
struct V128 {
  __m128i v;
  static constexpr size_t kPixels = 4;
  static V128 load(const void* p) { return {_mm_loadu_si128(static_cast<const __m128i*>(p))}; }
  static V128 splat(uint32_t c) { return {_mm_set1_epi32(static_cast<int>(c))}; }
  void store(void* p) const { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  // Non-temporal; p must be 16-byte aligned.
  void stream(void* p) const { _mm_stream_si128(static_cast<__m128i*>(p), v); }
};
inline V128 adds_u8(V128 a, V128 b) { return {_mm_adds_epu8(a.v, b.v)}; }
inline V128 subs_u8(V128 a, V128 b) { return {_mm_subs_epu8(a.v, b.v)}; }
inline V128 scale_u8(V128 s, V128 f) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(s.v, z), _mm_unpacklo_epi8(f.v, z));
  const __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(s.v, z), _mm_unpackhi_epi8(f.v, z));
  return {_mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8))};
}
inline V128 select(V128 m, V128 a, V128 b) {
  return {_mm_or_si128(_mm_and_si128(m.v, a.v), _mm_andnot_si128(m.v, b.v))};
}
inline V128 nonzero_else(V128 s, V128 d) {
  return select({_mm_cmpeq_epi32(s.v, _mm_setzero_si128())}, d, s);
}
#endif

#if defined(GFX_ISA_AVX2)
struct V256 {
  __m256i v;
  static constexpr size_t kPixels = 8;
  static V256 load(const void* p) { return {_mm256_loadu_si256(static_cast<const __m256i*>(p))}; }
  static V256 splat(uint32_t c) { return {_mm256_set1_epi32(static_cast<int>(c))}; }
  void store(void* p) const { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
  // Non-temporal; p must be 32-byte aligned.
  void stream(void* p) const { _mm256_stream_si256(static_cast<__m256i*>(p), v); }
};
inline V256 adds_u8(V256 a, V256 b) { return {_mm256_adds_epu8(a.v, b.v)}; }
inline V256 subs_u8(V256 a, V256 b) { return {_mm256_subs_epu8(a.v, b.v)}; }
inline V256 scale_u8(V256 s, V256 f) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(s.v, z), _mm256_unpacklo_epi8(f.v, z));
  const __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(s.v, z), _mm256_unpackhi_epi8(f.v, z));
  return {_mm256_packus_epi16(_mm256_srli_epi16(lo, 8), _mm256_srli_epi16(hi, 8))};
}
inline V256 select(V256 m, V256 a, V256 b) { return {_mm256_blendv_epi8(b.v, a.v, m.v)}; }
inline V256 nonzero_else(V256 s, V256 d) {
  return select({_mm256_cmpeq_epi32(s.v, _mm256_setzero_si256())}, d, s);
}
#endif

// Four 16-bit lanes, one for each byte of a pixel, for kernels that need
// more than byte precision. The arithmetic wraps at 16 bits as the vector
// instructions do.
#if defined(GFX_ISA_SSE2) || defined(GFX_ISA_AVX2)
struct Words {
  __m128i v;  // lanes 0 to 3; the upper half is unused
};
inline Words widen(uint32_t p) {
  return {_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(p)), _mm_setzero_si128())};
}
// Each lane clamped to 0..255 as a signed number, back to one pixel.
inline uint32_t narrow_sat(Words w) {
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(w.v, w.v)));
}
inline Words words(uint16_t l0, uint16_t l1, uint16_t l2, uint16_t l3) {
  return {_mm_setr_epi16(static_cast<short>(l0), static_cast<short>(l1), static_cast<short>(l2),
                         static_cast<short>(l3), 0, 0, 0, 0)};
}
inline Words operator+(Words a, Words b) { return {_mm_add_epi16(a.v, b.v)}; }
inline Words operator-(Words a, Words b) { return {_mm_sub_epi16(a.v, b.v)}; }
// High half of the signed 32-bit product of each lane pair.
inline Words mulhi_i16(Words a, Words b) { return {_mm_mulhi_epi16(a.v, b.v)}; }
inline Words shl(Words a, int n) { return {_mm_sll_epi16(a.v, _mm_cvtsi32_si128(n))}; }
#else
struct Words {
  uint16_t v[4];
};
inline Words widen(uint32_t p) {
  return {{uint16_t(byte_of(p, 0)), uint16_t(byte_of(p, 1)), uint16_t(byte_of(p, 2)),
           uint16_t(byte_of(p, 3))}};
}
inline uint32_t narrow_sat(Words w) {
  uint32_t r = 0;
  for (unsigned k = 0; k < 4; ++k) {
    const int16_t s = static_cast<int16_t>(w.v[k]);
    r |= static_cast<uint32_t>(s < 0 ? 0 : s > 255 ? 255 : s) << (8 * k);
  }
  return r;
}
inline Words words(uint16_t l0, uint16_t l1, uint16_t l2, uint16_t l3) {
  return {{l0, l1, l2, l3}};
}
template <class F>
inline Words lanewise(Words a, Words b, F f) {
  Words r;
  for (unsigned k = 0; k < 4; ++k) r.v[k] = static_cast<uint16_t>(f(a.v[k], b.v[k]));
  return r;
}
inline Words operator+(Words a, Words b) {
  return lanewise(a, b, [](unsigned x, unsigned y) { return x + y; });
}
inline Words operator-(Words a, Words b) {
  return lanewise(a, b, [](unsigned x, unsigned y) { return x - y; });
}
inline Words mulhi_i16(Words a, Words b) {
  return lanewise(a, b, [](uint16_t x, uint16_t y) {
    return (int32_t{static_cast<int16_t>(x)} * static_cast<int16_t>(y)) >> 16;
  });
}
inline Words shl(Words a, int n) {
  return lanewise(a, a, [n](unsigned x, unsigned) { return x << n; });
}
#endif

// Entry n of a table of 32-bit words, which may lie at any address.
inline uint32_t entry(const uint32_t* table, size_t n) {
  uint32_t v;
  std::memcpy(&v, table + n, sizeof v);
  return v;
}

// Table lookup by byte 0 of each pixel.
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
    std::memcpy(&w,
                reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) +
                                              static_cast<uintptr_t>(intptr_t{o})),
                4);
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

#if defined(GFX_ISA_SSE2) || defined(GFX_ISA_AVX2)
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

// Gathers load one element at a time: independent scalar loads into one
// vector store beat the gather instructions, which are slow on many
// processors. The gathering kernels walk GatherLanes.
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
inline void pack24_group(const uint32_t* p, uint8_t* out) {
  const uint64_t lo = uint64_t{p[0]} | uint64_t{p[1]} << 24 | uint64_t{p[2]} << 48;
  const uint32_t hi = p[2] >> 16 | p[3] << 8;
  std::memcpy(out, &lo, 8);
  std::memcpy(out + 8, &hi, 4);
}

#if defined(GFX_ISA_SSE2) || defined(GFX_ISA_AVX2)
// The same for a register of four pixels, into the low twelve bytes; bytes 12
// to 15 are 0.
inline __m128i pack24(__m128i p) {
#if defined(GFX_ISA_AVX2)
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
#endif

// ---- Filters -------------------------------------------------------------

// The grey of a pixel, (S * 21845) >> 16 with S the sum of bytes 0 to 2:
// S / 3 rounded down, one less for positive multiples of 3.
constexpr unsigned grey_of(unsigned s) { return (s * 21845u) >> 16; }
// g + floor((c - g) * level / 256); always between c and g.
constexpr unsigned pull(unsigned c, unsigned g, unsigned level) {
  return unsigned(int(g) + ((int(c) - int(g)) * int(level) >> 8));
}

// What the wide monotone paths do with byte 3: pull it toward its own grey,
// (3 * p3 * 21845) >> 16, or toward the pixel's grey like a colour byte.
enum class Byte3 { OwnGrey, PixelGrey };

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

// Byte by byte, (a + b + c + d) >> 2.
template <class T>
inline Swar<T> mean4_u8(Swar<T> a, Swar<T> b, Swar<T> c, Swar<T> d) {
  T r = 0;
  for (unsigned k = 0; k < sizeof(T); ++k)
    r |= T((byte_of(a.v, k) + byte_of(b.v, k) + byte_of(c.v, k) + byte_of(d.v, k)) >> 2) << (8 * k);
  return {r};
}

// Bytes 0 to 2 of each pixel of rgb, byte 3 of the pixel of fourth.
template <class V>
inline V merge_byte3(V rgb, V fourth) {
  return select(V::splat(0xFF000000u), fourth, rgb);
}

#if defined(GFX_ISA_SSE2) || defined(GFX_ISA_AVX2)
// The monotone in 16-bit lanes, four to a pixel: rotating the lanes within
// each pixel twice and adding gives S in lanes 0 to 2 and 3 * p3 in lane 3;
// the high half of the product with 21845 is the grey. The pull is the low
// 16 bits of (lane - grey) * level shifted right by 8 with sign, narrowed
// with signed saturation and added to the grey bytewise with wraparound:
// the wraparounds cancel, since the true result fits in a byte.
#define GFX_MONOTONE_BODY(T, P, Z, pfx)                                                            \
  const auto rot = [](auto h) {                                                                    \
    const auto r1 = pfx##_shufflehi_epi16(pfx##_shufflelo_epi16(h, _MM_SHUFFLE(3, 0, 2, 1)),       \
                                          _MM_SHUFFLE(3, 0, 2, 1));                                \
    const auto r2 = pfx##_shufflehi_epi16(pfx##_shufflelo_epi16(h, _MM_SHUFFLE(3, 1, 0, 2)),       \
                                          _MM_SHUFFLE(3, 1, 0, 2));                                \
    return pfx##_add_epi16(h, pfx##_add_epi16(r1, r2));                                            \
  };                                                                                               \
  const auto half = [&](T h, T& grey) {                                                            \
    grey = pfx##_mulhi_epi16(rot(h), pfx##_set1_epi16(21845));                                     \
    if (mode == Byte3::PixelGrey) grey = pfx##_shufflehi_epi16(pfx##_shufflelo_epi16(grey, 0), 0); \
    return pfx##_srai_epi16(pfx##_mullo_epi16(pfx##_sub_epi16(h, grey), L), 8);                    \
  };                                                                                               \
  T glo, ghi;                                                                                      \
  const auto dlo = half(pfx##_unpacklo_epi8(P, Z), glo);                                           \
  const auto dhi = half(pfx##_unpackhi_epi8(P, Z), ghi);                                           \
  return {pfx##_add_epi8(pfx##_packus_epi16(glo, ghi), pfx##_packs_epi16(dlo, dhi))};

inline V128 monotone(V128 p, unsigned level, Byte3 mode) {
  const __m128i L = _mm_set1_epi16(static_cast<short>(level)), z = _mm_setzero_si128();
  GFX_MONOTONE_BODY(__m128i, p.v, z, _mm)
}
inline V128 mean4_u8(V128 a, V128 b, V128 c, V128 d) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo =
      _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a.v, z), _mm_unpacklo_epi8(b.v, z)),
                    _mm_add_epi16(_mm_unpacklo_epi8(c.v, z), _mm_unpacklo_epi8(d.v, z)));
  const __m128i hi =
      _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a.v, z), _mm_unpackhi_epi8(b.v, z)),
                    _mm_add_epi16(_mm_unpackhi_epi8(c.v, z), _mm_unpackhi_epi8(d.v, z)));
  return {_mm_packus_epi16(_mm_srli_epi16(lo, 2), _mm_srli_epi16(hi, 2))};
}
#endif

#if defined(GFX_ISA_AVX2)
inline V256 monotone(V256 p, unsigned level, Byte3 mode) {
  const __m256i L = _mm256_set1_epi16(static_cast<short>(level)), z = _mm256_setzero_si256();
  GFX_MONOTONE_BODY(__m256i, p.v, z, _mm256)
}
inline V256 mean4_u8(V256 a, V256 b, V256 c, V256 d) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i lo = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_unpacklo_epi8(a.v, z), _mm256_unpacklo_epi8(b.v, z)),
      _mm256_add_epi16(_mm256_unpacklo_epi8(c.v, z), _mm256_unpacklo_epi8(d.v, z)));
  const __m256i hi = _mm256_add_epi16(
      _mm256_add_epi16(_mm256_unpackhi_epi8(a.v, z), _mm256_unpackhi_epi8(b.v, z)),
      _mm256_add_epi16(_mm256_unpackhi_epi8(c.v, z), _mm256_unpackhi_epi8(d.v, z)));
  return {_mm256_packus_epi16(_mm256_srli_epi16(lo, 2), _mm256_srli_epi16(hi, 2))};
}
#endif
#undef GFX_MONOTONE_BODY

// Applies op(pixels) to the pixels p[0..n-1], n <= 32, whose bit of `word`
// is set (bit k for pixel k), and stores to those pixels only: a pixel whose
// bit is clear is never written, not even with its own value, so a pixel
// that another thread changes meanwhile keeps that change, and one on a page
// that may not be written is left alone. With AVX2, groups of eight and then
// four inside the n pixels are loaded whole and stored under a lane mask;
// with SSE2, which has no cached masked store, only groups of four whose
// bits are all set go through the lanes. Every other set bit is one pixel,
// in the lowest lane where the processor has lanes.
template <class Op>
inline void masked_word(uint32_t* p, uint32_t word, [[maybe_unused]] unsigned n, Op op) {
#if defined(GFX_ISA_AVX2)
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
#elif defined(GFX_ISA_SSE2)
  for (unsigned g = 0; g + 4 <= n; g += 4)
    if (((word >> g) & 15) == 15) {
      op(V128::load(p + g)).store(p + g);
      word &= ~(15u << g);
    }
#endif
  for (; word != 0; word &= word - 1) {
    uint32_t* const q = p + unsigned(__builtin_ctz(word));
#if defined(GFX_ISA_SSE2) || defined(GFX_ISA_AVX2)
    uint32_t v;
    std::memcpy(&v, q, sizeof v);
    v = uint32_t(_mm_cvtsi128_si32(op(V128{_mm_cvtsi32_si128(int(v))}).v));
    std::memcpy(q, &v, sizeof v);
#else
    op(Px::load(q)).store(q);
#endif
  }
}

// A list of lane types, widest first.
template <class... Vs>
struct Lanes {};

#if defined(GFX_ISA_AVX2)
using Wide = Lanes<V256, V128, Px>;
#elif defined(GFX_ISA_SSE2)
using Wide = Lanes<V128, Px>;
#else
using Wide = Lanes<Px>;
#endif
#if defined(GFX_ISA_SSE2) || defined(GFX_ISA_AVX2)
using GatherLanes = Lanes<V128, Px>;
#else
using GatherLanes = Lanes<Px>;
#endif
// Two pixels at a time, then one: the order in which the interface defines
// pair-wise work.
using PairThenPixel = Lanes<Pair, Px>;

template <class V, class... Vs>
V widest(Lanes<V, Vs...>);
using WideLane = decltype(widest(Wide{}));

// Bytes that the widest lane reads before it writes.
template <class V, class... Vs>
constexpr size_t widest_bytes(Lanes<V, Vs...>) {
  return V::kPixels * 4;
}
inline constexpr size_t kWideBytes = widest_bytes(Wide{});
inline constexpr size_t kGatherBytes = widest_bytes(GatherLanes{});
// A destination this close ahead of its source sees a lane of either width
// (the widest, or a single pixel) read bytes that the pair-wise order writes
// first.
inline constexpr size_t kHazardBytes = kWideBytes > 8 ? kWideBytes : 8;

// Visits pixels [0, n): body(V{}, i) handles pixels i to i + V::kPixels - 1,
// with the widest lane type that still fits, in increasing order.
template <class V, class... Vs, class Body>
inline void walk(Lanes<V, Vs...>, size_t n, Body&& body, size_t i = 0) {
  if constexpr (sizeof...(Vs) > 0) {
    // Four lanes a step on long runs, so the loop overhead stays small.
    for (; n - i >= 4 * V::kPixels; i += 4 * V::kPixels) {
      body(V{}, i);
      body(V{}, i + V::kPixels);
      body(V{}, i + 2 * V::kPixels);
      body(V{}, i + 3 * V::kPixels);
    }
  }
  for (; n - i >= V::kPixels; i += V::kPixels) body(V{}, i);
  if constexpr (sizeof...(Vs) > 0) walk(Lanes<Vs...>{}, n, body, i);
}

// dst lies 1 to bytes - 1 bytes after src.
inline bool just_ahead(const void* dst, const void* src, size_t bytes = kHazardBytes) {
  const auto ahead = reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src);
  return ahead != 0 && ahead < bytes;
}

// The spans of `bytes` bytes at a and at b share memory, the same span
// included.
inline bool overlap(const void* a, const void* b, size_t bytes) {
  return bytes != 0 && (a == b || just_ahead(a, b, bytes) || just_ahead(b, a, bytes));
}

// The same for spans of different sizes.
inline bool overlap(const void* a, size_t aBytes, const void* b, size_t bBytes) {
  const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return aBytes != 0 && bBytes != 0 && (x - y < bBytes || y - x < aBytes);
}

// dst[i] = op(src[i]...) for n pixels, op written once for every lane type.
// A destination just ahead of a source takes the pair-wise order exactly.
template <class Op, class... Src>
inline void map_span(uint32_t* dst, size_t n, Op op, const Src*... src) {
  auto body = [&](auto lane, size_t i) {
    using V = decltype(lane);
    op(V::load(src + i)...).store(dst + i);
  };
  if ((just_ahead(dst, src) || ...))
    walk(PairThenPixel{}, n, body);
  else
    walk(Wide{}, n, body);
}

// As map_span, with stores that bypass the caches: single pixels up to a
// destination aligned for the widest lane, then aligned wide stores. The
// stores are fenced before returning, so a host that hands the buffer to
// another thread sees them in order. A destination just ahead of a source
// takes map_span's pair-wise order, whatever the size.
template <class Op, class... Src>
inline void stream_span(uint32_t* dst, size_t n, Op op, const Src*... src) {
  if ((just_ahead(dst, src) || ...)) return map_span(dst, n, op, src...);
  auto body = [&](auto lane, size_t i) {
    using V = decltype(lane);
    op(V::load(src + i)...).stream(dst + i);
  };
  const auto addr = reinterpret_cast<uintptr_t>(dst);
  size_t head = n;  // a destination off the pixel grid never aligns
  if (addr % 4 == 0) head = std::min(n, (kWideBytes - addr % kWideBytes) % kWideBytes / 4);
  walk(Lanes<Px>{}, head, body);
  walk(Wide{}, n, body, head);
#if defined(GFX_ISA_SSE2) || defined(GFX_ISA_AVX2)
  _mm_sfence();
#endif
}

}  // namespace gfx::simd
