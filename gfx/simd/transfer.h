/* SPDX-License-Identifier: MIT */
// The conversions' kernels: table look-ups and gathers, which load one
// element at a time (they walk GatherLanes), and the 24-bit packing.
#pragma once

#include <algorithm>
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

// The words at base + offsets[k] for each pixel k of a lane like `lane`.
template <class T>
inline Swar<T> gather_at(const void* base, const int32_t* offsets, Swar<T> lane) {
  return gather_bytes(base, decltype(lane)::load(offsets));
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
// Four words at base + offsets[0..3], each loaded on its own and put
// together in registers.
inline V128 gather_at(const void* base, const int32_t* offsets, V128) {
  const auto word = [&](int k) {
    return _mm_cvtsi32_si128(static_cast<int>(gather_bytes(base, Px::load(offsets + k)).v));
  };
  return {_mm_unpacklo_epi64(_mm_unpacklo_epi32(word(0), word(1)),
                             _mm_unpacklo_epi32(word(2), word(3)))};
}
#endif

#if defined(GFX_LANES_256)
// Eight elements as two groups of four, joined.
inline V256 join(V128 lo, V128 hi) {
  return {_mm256_inserti128_si256(_mm256_castsi128_si256(lo.v), hi.v, 1)};
}
inline V256 gather_at(const void* base, const int32_t* offsets, V256) {
  return join(gather_at(base, offsets, V128{}), gather_at(base, offsets + 4, V128{}));
}
// As for four words, with limits up to the eighth.
inline bool reads_own_group(const void* base, V256 offsets, const void* out) {
  const auto apart =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(base) - reinterpret_cast<uintptr_t>(out));
  const __m256i flip = _mm256_set1_epi32(INT32_MIN);
  const __m256i t = _mm256_add_epi32(offsets.v, _mm256_set1_epi32(static_cast<int>(apart + 3)));
  const __m256i limit = _mm256_setr_epi32(0, 7, 11, 15, 19, 23, 27, 31);
  const __m256i reads =
      _mm256_cmpgt_epi32(_mm256_xor_si256(limit, flip), _mm256_xor_si256(t, flip));
  return _mm256_movemask_epi8(reads) != 0;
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

// A whole lane of output, stored, or streamed past the caches to an
// address aligned to the lane.
template <bool Streaming, class V>
inline void put_lane(V v, uint8_t* out) {
  if constexpr (Streaming)
    v.stream(out);
  else
    v.store(out);
}

// Four groups, 64 bytes read first, into three whole 16-byte stores.
template <bool Streaming = false>
inline void pack24_four_groups(const uint32_t* src, uint8_t* out) {
  const __m128i g0 = pack24(V128::load(src).v), g1 = pack24(V128::load(src + 4).v);
  const __m128i g2 = pack24(V128::load(src + 8).v), g3 = pack24(V128::load(src + 12).v);
  put_lane<Streaming>(V128{_mm_or_si128(g0, _mm_slli_si128(g1, 12))}, out);
  put_lane<Streaming>(V128{_mm_or_si128(_mm_srli_si128(g1, 4), _mm_slli_si128(g2, 8))}, out + 16);
  put_lane<Streaming>(V128{_mm_or_si128(_mm_srli_si128(g2, 8), _mm_slli_si128(g3, 4))}, out + 32);
}
#endif

#if defined(GFX_LANES_NEON)
// Four groups, 64 bytes read first, into 48: the loads take the pixels'
// bytes apart (byte k of every pixel in register k), and the stores put
// bytes 0 to 2 back together three by three. Byte 0 of each pixel but a
// group's first takes the byte 3 before it.
inline void pack24_four_groups(const uint32_t* src, uint8_t* out) {
  static constexpr uint8_t kCarried[16] = {0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF,
                                           0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF};
  const uint8x16x4_t b = vld4q_u8(reinterpret_cast<const uint8_t*>(src));
  const uint8x16_t before = vandq_u8(vextq_u8(vdupq_n_u8(0), b.val[3], 15), vld1q_u8(kCarried));
  uint8x16x3_t r;
  r.val[0] = vorrq_u8(b.val[0], before);
  r.val[1] = b.val[1];
  r.val[2] = b.val[2];
  vst3q_u8(out, r);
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
// Eight groups, 128 bytes read first, into three whole 32-byte stores. The
// carry takes no shuffle: each register is loaded a second time one byte
// off, which lines every pixel up with a neighbour's byte, and a mask and an
// OR merge the two. Registers 0 and 2 are loaded again one byte on: byte 3
// of each pixel takes the next pixel's byte 0 (p | next & 0xFF000000; the
// fourth pixel's byte 3 is dropped anyway). Registers 1 and 3 are loaded
// again one byte back: byte 0 of each pixel but a group's first takes the
// byte 3 before it, the same value one byte on. Every load stays inside
// the block's 128 bytes. Each register then has the twelve bytes of each
// group gathered in its halves (one byte shuffle) and its six words of
// output moved (one cross-half permute) to where they land in the 96 bytes,
// and neighbouring registers are merged word by word. The constants are
// made once, for a whole run of blocks.
class Pack24EightGroups {
 public:
  Pack24EightGroups()
      : next_(_mm256_set1_epi32(static_cast<int>(0xFF000000u))),
        prev_(_mm256_setr_epi32(0, 0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF)),
        // Bytes 0 to 3 of the first pixel, 1 to 3 of the second and third, 1
        // and 2 of the fourth.
        gatherNext_(_mm256_broadcastsi128_si256(
            _mm_setr_epi8(0, 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, -1, -1, -1, -1))),
        // Bytes 0 to 2 of each pixel, byte 0 taking the carry.
        gatherPrev_(_mm256_broadcastsi128_si256(
            _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1))),
        // Words 0-2 and 4-6 of each register hold its output; 7 marks a word not taken.
        to0_(_mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7)),
        to1_(_mm256_setr_epi32(2, 4, 5, 6, 7, 7, 0, 1)),
        to2_(_mm256_setr_epi32(5, 6, 7, 7, 0, 1, 2, 4)),
        to3_(_mm256_setr_epi32(7, 7, 0, 1, 2, 4, 5, 6)) {}

  void operator()(const uint32_t* src, uint8_t* out) const { block<false>(src, out); }

  // The same with stores that bypass the caches, to a 32-byte aligned out.
  void stream(const uint32_t* src, uint8_t* out) const { block<true>(src, out); }

 private:
  template <bool Streaming>
  void block(const uint32_t* src, uint8_t* out) const {
    const auto* b = reinterpret_cast<const uint8_t*>(src);
    const __m256i p0 = V256::load(b).v, n0 = V256::load(b + 1).v;
    const __m256i p1 = V256::load(b + 32).v, n1 = V256::load(b + 31).v;
    const __m256i p2 = V256::load(b + 64).v, n2 = V256::load(b + 65).v;
    const __m256i p3 = V256::load(b + 96).v, n3 = V256::load(b + 95).v;
    const __m256i r0 = pack(p0, n0, next_, gatherNext_, to0_);
    const __m256i r1 = pack(p1, n1, prev_, gatherPrev_, to1_);
    const __m256i r2 = pack(p2, n2, next_, gatherNext_, to2_);
    const __m256i r3 = pack(p3, n3, prev_, gatherPrev_, to3_);
    put_lane<Streaming>(V256{_mm256_blend_epi32(r0, r1, 0xC0)}, out);
    put_lane<Streaming>(V256{_mm256_blend_epi32(r1, r2, 0xF0)}, out + 32);
    put_lane<Streaming>(V256{_mm256_blend_epi32(r2, r3, 0xFC)}, out + 64);
  }
  // p | (off & mask), the twelve bytes of each group gathered, moved by `to`.
  static __m256i pack(__m256i p, __m256i off, __m256i mask, __m256i gather, __m256i to) {
    const __m256i carried = _mm256_or_si256(p, _mm256_and_si256(off, mask));
    return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(carried, gather), to);
  }
  __m256i next_, prev_, gatherNext_, gatherPrev_, to0_, to1_, to2_, to3_;
};
#endif

// How many blocks of k groups may run one after another from out and src,
// each reading all its 16k bytes before it writes, and still give what one
// group at a time gives. A block may not run where the output lies less
// than 16k bytes ahead of the source (the output in place or behind it is
// fine); the distance falls by 4k bytes a block, so from 16k + 4k * m bytes
// ahead m + 1 blocks may run. From in place the output falls behind and
// stays there.
inline size_t free_blocks(const uint8_t* out, const uint32_t* src, size_t groups, size_t k) {
  const size_t blocks = groups / k;
  const auto ahead = reinterpret_cast<uintptr_t>(out) - reinterpret_cast<uintptr_t>(src);
  if (ahead == 0) return blocks;
  if (ahead < 16 * k) return 0;
  return std::min<size_t>(blocks, (ahead - 16 * k) / (4 * k) + 1);
}

// `groups` groups of four pixels from src, packed one after the other to
// out, in order: a group that reads what an earlier one wrote sees it.
inline void pack24_run(uint8_t* out, const uint32_t* src, size_t groups) {
#if defined(GFX_LANES_256)
  constexpr size_t kFetchBlocks = 1024, kOuterBlocks = 32768;  // 128 KB and 4 MB of source
  const Pack24EightGroups pack8;
#endif
#if defined(GFX_LANES_128)
  // A run whose output outgrows the last-level cache and lies apart from
  // its source, on whole bytes of four, streams it: single groups until the
  // output is aligned to a lane (at most seven, since each moves it 12
  // bytes), then every whole block past the caches, which need not read the
  // lines first. Apart, no block reads what another wrote, so any order
  // gives the same bytes.
  if (groups * 12 >= kLongSpanBytes && reinterpret_cast<uintptr_t>(out) % 4 == 0 &&
      !overlap(out, groups * 12, src, groups * 16)) {
    for (; reinterpret_cast<uintptr_t>(out) % kWideBytes != 0; --groups, src += 4, out += 12)
      pack24_group(src, out);
#if defined(GFX_LANES_256)
    const uint32_t* const end = src + 32 * (groups / 8);
    for (; src != end; src += 32, out += 96) pack8.stream(src, out);
    groups %= 8;
#else
    const uint32_t* const end = src + 16 * (groups / 4);
    for (; src != end; src += 16, out += 48) pack24_four_groups<true>(src, out);
    groups %= 4;
#endif
    store_fence();
  }
#endif
#if defined(GFX_LANES_256)
  // Single groups up to a 64-byte line of the source, at most three, so that
  // the blocks' loads (two of them one byte off) keep within lines; a block
  // moves the source by two lines. One group at a time is the order itself.
  if (groups >= 16)
    for (size_t k = (4 - reinterpret_cast<uintptr_t>(src) % 64 / 16) % 4; k > 0; --k) {
      pack24_group(src, out);
      --groups;
      src += 4;
      out += 12;
    }
#endif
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
    // As many blocks of eight as may run in a row, then the order is asked
    // again. A run too long for the caches near the core but short enough
    // for an outer one asks for the two lines of the block 1 KB on; longer,
    // the processor's own prefetching from memory does better alone.
    if (const size_t n = free_blocks(out, src, groups, 8)) {
      const uint32_t* const end = src + 32 * n;
      if (n >= kFetchBlocks && n < kOuterBlocks)
        for (; src != end; src += 32, out += 96) {
          const auto at = reinterpret_cast<uintptr_t>(src) + 1024;  // may lie past the source
          prefetch(reinterpret_cast<const void*>(at));
          prefetch(reinterpret_cast<const void*>(at + 64));
          pack8(src, out);
        }
      else
        for (; src != end; src += 32, out += 96) pack8(src, out);
      groups -= 8 * n;
      continue;
    }
#endif
#if defined(GFX_LANES_128)
    if (take(4, pack24_four_groups<>)) continue;
#elif defined(GFX_LANES_NEON)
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
