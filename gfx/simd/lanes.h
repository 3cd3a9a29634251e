/* SPDX-License-Identifier: MIT */
// The lane types and their byte arithmetic. A lane type holds kPixels
// pixels and has load, store, stream and splat; every lane type gives the
// same result per pixel, so a kernel written once over them never depends
// on the register width. The lists at the end say which types a kernel
// walks, widest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "gfx/frame/pixel.h"
#include "gfx/simd/isa.h"

namespace gfx::simd {

// One pixel (uint32_t) or a pair (uint64_t) in a general register; any
// alignment.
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
  // A store that bypasses the caches where the processor has one.
  void stream(void* p) const {
#if defined(GFX_LANES_128)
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

#if defined(GFX_LANES_128)
// Loads and stores take any alignment, except stream's.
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
inline V128 select(V128 m, V128 a, V128 b) {
  return {_mm_or_si128(_mm_and_si128(m.v, a.v), _mm_andnot_si128(m.v, b.v))};
}
inline V128 nonzero_else(V128 s, V128 d) {
  return select({_mm_cmpeq_epi32(s.v, _mm_setzero_si128())}, d, s);
}
#endif

#if defined(GFX_LANES_NEON)
// Sixteen bytes in a NEON register; loads and stores take any alignment.
// The lanes never stream (streams_lane): stream is a plain store, which
// needs no fence.
struct V128 {
  uint8x16_t v;
  static constexpr size_t kPixels = 4;
  static V128 load(const void* p) { return {vld1q_u8(static_cast<const uint8_t*>(p))}; }
  static V128 splat(uint32_t c) { return {vreinterpretq_u8_u32(vdupq_n_u32(c))}; }
  void store(void* p) const { vst1q_u8(static_cast<uint8_t*>(p), v); }
  void stream(void* p) const { store(p); }
};
inline V128 adds_u8(V128 a, V128 b) { return {vqaddq_u8(a.v, b.v)}; }
inline V128 subs_u8(V128 a, V128 b) { return {vqsubq_u8(a.v, b.v)}; }
inline V128 select(V128 m, V128 a, V128 b) { return {vbslq_u8(m.v, a.v, b.v)}; }
inline V128 nonzero_else(V128 s, V128 d) {
  return select({vreinterpretq_u8_u32(vceqzq_u32(vreinterpretq_u32_u8(s.v)))}, d, s);
}
#endif

#if defined(GFX_LANES_64)
// An MMX register's bytes at any address, for loads and stores.
typedef __m64 m64_any __attribute__((__aligned__(1), __may_alias__));

// Pixels in an MMX register: a pair (N = 2), or one in the low half (N = 1),
// which is how the MMX paths reach a last odd pixel. Sse marks the lanes of
// the integer-SSE paths, the only ones that may use the instructions SSE adds
// to the MMX registers: the non-temporal store here, the high unsigned
// multiply and the word shuffle in words.h. Loads and stores take any
// alignment, except stream's.
template <bool Sse, size_t N>
struct M64 {
  static_assert(N == 1 || N == 2);
  __m64 v;
  static constexpr size_t kPixels = N;
  static M64 load(const void* p) {
    if constexpr (N == 2) {
      return {*static_cast<const m64_any*>(p)};
    } else {
      uint32_t x;
      std::memcpy(&x, p, sizeof x);
      return {_mm_cvtsi32_si64(static_cast<int>(x))};
    }
  }
  static M64 splat(uint32_t c) { return {_mm_set1_pi32(static_cast<int>(c))}; }
  // A pair's register seen as one pixel's, or back: the same bits, of which
  // a single pixel's load and store use the low half.
  template <size_t K>
  operator M64<Sse, K>() const {
    return {v};
  }
  void store(void* p) const {
    if constexpr (N == 2) {
      // A typed store, so that a splat is stored from its MMX register (a
      // copy of bytes lets the compiler split it into general registers).
      *static_cast<m64_any*>(p) = v;
    } else {
      const auto x = static_cast<uint32_t>(_mm_cvtsi64_si32(v));
      std::memcpy(p, &x, sizeof x);
    }
  }
  // Non-temporal (MOVNTQ) for a pair, which must be 8-byte aligned.
  void stream(void* p) const requires Sse {
    if constexpr (N == 2)
      __asm__("movntq %1, %0" : "=m"(*static_cast<__m64*>(p)) : "y"(v));
    else
      store(p);
  }
};
using V64 = M64<false, 2>;
using V64x1 = M64<false, 1>;
using S64 = M64<true, 2>;
using S64x1 = M64<true, 1>;
template <bool S, size_t N>
inline M64<S, N> adds_u8(M64<S, N> a, M64<S, N> b) {
  return {_mm_adds_pu8(a.v, b.v)};
}
template <bool S, size_t N>
inline M64<S, N> subs_u8(M64<S, N> a, M64<S, N> b) {
  return {_mm_subs_pu8(a.v, b.v)};
}
template <bool S, size_t N>
inline M64<S, N> select(M64<S, N> m, M64<S, N> a, M64<S, N> b) {
  return {_mm_or_si64(_mm_and_si64(m.v, a.v), _mm_andnot_si64(m.v, b.v))};
}
template <bool S, size_t N>
inline M64<S, N> nonzero_else(M64<S, N> s, M64<S, N> d) {
  return select(M64<S, N>{_mm_cmpeq_pi32(s.v, _mm_setzero_si64())}, d, s);
}
#endif

#if defined(GFX_LANES_256)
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
inline V256 select(V256 m, V256 a, V256 b) { return {_mm256_blendv_epi8(b.v, a.v, m.v)}; }
inline V256 nonzero_else(V256 s, V256 d) {
  return select({_mm256_cmpeq_epi32(s.v, _mm256_setzero_si256())}, d, s);
}
#endif

// Bytes 0 to 2 of each pixel of rgb, byte 3 of the pixel of fourth.
template <class V>
inline V merge_byte3(V rgb, V fourth) {
  return select(V::splat(0xFF000000u), fourth, rgb);
}

// A list of lane types, widest first.
template <class... Vs>
struct Lanes {};

// The lanes of each kind of path: Wide for the MMX paths (and the exports
// that always run wide), SseWide for the integer-SSE paths, Plain for the
// plain paths. Below the 128-bit rungs a plain path keeps to the general
// registers and an MMX path to MMX; from SSE2 up, and on NEON, every path
// may use them all.
#if defined(GFX_LANES_256)
using Wide = Lanes<V256, V128, Px>;
#elif defined(GFX_HAS_V128)
using Wide = Lanes<V128, Px>;
#elif defined(GFX_LANES_64)
using Wide = Lanes<V64, V64x1>;
using SseWide = Lanes<S64, S64x1>;
using Plain = Lanes<Px>;
#else
using Wide = Lanes<Px>;
#endif
#if !defined(GFX_LANES_64)
using SseWide = Wide;
using Plain = Wide;
#endif
// For kernels that load one element at a time (table look-ups, gathers, all
// on plain-only exports): independent scalar loads into one 128-bit
// register beat the gather instructions, which are slow on many processors.
// On NEON, moving each element between the lanes and the general registers
// costs more than it saves (2.6 times the instructions of the look-up in
// general registers), so the general registers do it all.
#if defined(GFX_LANES_128)
using GatherLanes = Lanes<V128, Px>;
#else
using GatherLanes = Lanes<Px>;
#endif
// The displacement, whose every group first asks whether it reads its own
// output: on AVX2 two groups of four joined, one question for eight words.
#if defined(GFX_LANES_256)
using DisplaceLanes = Lanes<V256, V128, Px>;
#else
using DisplaceLanes = GatherLanes;
#endif
// Two pixels at a time, then one: the order in which the interface defines
// pair-wise work, in general registers.
using PairThenPixel = Lanes<Pair, Px>;

// The same order in a path's own lanes: a list whose widest lane is a pair
// is that order already; any other takes the general registers' pairs.
template <class V, class... Vs>
constexpr auto pairwise(Lanes<V, Vs...> l) {
  if constexpr (V::kPixels == 2)
    return l;
  else
    return PairThenPixel{};
}

// Whether the widest lane of a list may stream (a non-temporal store of
// the whole lane): the x86 128- and 256-bit lanes, and the integer-SSE
// paths' pairs; never the NEON lanes. A lane type that says so itself (kStreams) is taken at its
// word.
template <class V>
constexpr bool streams_lane() {
  if constexpr (requires { V::kStreams; }) {
    return V::kStreams;
  } else {
#if defined(GFX_LANES_128)
    return V::kPixels >= 4;
#elif defined(GFX_LANES_64)
    return std::is_same_v<V, S64>;
#else
    return false;
#endif
  }
}
template <class V, class... Vs>
constexpr bool streams(Lanes<V, Vs...>) {
  return streams_lane<V>();
}

// The last (narrowest) lane of a list.
template <class V, class... Vs>
constexpr auto narrowest(Lanes<V, Vs...>) {
  if constexpr (sizeof...(Vs) == 0)
    return V{};
  else
    return narrowest(Lanes<Vs...>{});
}
template <class L>
using Narrowest = decltype(narrowest(L{}));

template <class V, class... Vs>
V widest(Lanes<V, Vs...>);
using WideLane = decltype(widest(Wide{}));

// Bytes that the widest lane of a list reads before it writes.
template <class V, class... Vs>
constexpr size_t widest_bytes(Lanes<V, Vs...>) {
  return V::kPixels * 4;
}
inline constexpr size_t kWideBytes = widest_bytes(Wide{});
inline constexpr size_t kPlainBytes = widest_bytes(Plain{});
inline constexpr size_t kDisplaceBytes = widest_bytes(DisplaceLanes{});
// A destination this close ahead of its source sees a lane of either width
// (the widest, or a single pixel) read bytes that the pair-wise order writes
// first.
inline constexpr size_t kHazardBytes = kWideBytes > 8 ? kWideBytes : 8;

}  // namespace gfx::simd
