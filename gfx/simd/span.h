/* SPDX-License-Identifier: MIT */
// Spans of pixels: the walk that steps down the lane widths, so that no
// kernel writes its tail by hand, and the drivers built on it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gfx/simd/isa.h"
#include "gfx/simd/lanes.h"

namespace gfx::simd {

// Visits pixels [i, n): body(V{}, i) handles pixels i to i + V::kPixels - 1,
// with the widest lane type of the list that still fits, in increasing order.
// The body comes by value: where the walk is not inlined, what a body holds
// by value lives in the walk's own frame, which no pixel store can reach, so
// it stays in registers across the stores.
template <class V, class... Vs, class Body>
inline void walk_span(Lanes<V, Vs...>, size_t n, Body body, size_t i = 0) {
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
  if constexpr (sizeof...(Vs) > 0) walk_span(Lanes<Vs...>{}, n, body, i);
}

// dst lies 1 to bytes - 1 bytes after src. Addresses are compared as
// numbers: the two may belong to different buffers.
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

// Two sets of `rows` rows of `bytes` bytes each, row r at a + r * aStride
// and at b + r * bStride bytes (strides may be negative), lie within spans
// that share memory: from the lowest row's start to the highest row's end.
// Rows that interleave without touching count as sharing too.
inline bool rows_overlap(const void* a, int64_t aStride, const void* b, int64_t bStride,
                         size_t bytes, size_t rows) {
  if (bytes == 0 || rows == 0) return false;
  // The lowest address and the length of each set's span, as numbers.
  auto span = [&](const void* p, int64_t stride, uintptr_t& lo, uintptr_t& len) {
    const int64_t reach = int64_t(rows - 1) * stride;  // first row's start to the last's
    lo = reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(reach < 0 ? reach : 0);
    const uint64_t total = uint64_t(reach < 0 ? -reach : reach) + bytes;
    len = total > UINTPTR_MAX ? UINTPTR_MAX : static_cast<uintptr_t>(total);
  };
  uintptr_t x, xLen, y, yLen;
  span(a, aStride, x, xLen);
  span(b, bStride, y, yLen);
  return x - y < yLen || y - x < xLen;
}

// The n pixels from dst share memory with the n pixels of one of the
// sources: the destination is also a source (the same span, or any
// overlap). Such a destination never streams: its lines are read anyway,
// and a streaming store would push out, or wait on, a line the same call
// reads.
template <class... Src>
inline bool reads_destination([[maybe_unused]] const uint32_t* dst, [[maybe_unused]] size_t n,
                              const Src*... src) {
  return (overlap(dst, src, n * 4) || ...);
}

// The pixels from dst up to the first address aligned for a lane of
// `bytes` bytes (the widest of Wide unless told), at most n; all n when dst
// is off the pixel grid, which never aligns.
inline size_t pixels_to_wide_alignment(const uint32_t* dst, size_t n, size_t bytes = kWideBytes) {
  const auto addr = reinterpret_cast<uintptr_t>(dst);
  if (addr % 4 != 0) return n;
  return std::min(n, (bytes - addr % bytes) % bytes / 4);
}

// Destinations of at least this many bytes, about where a span and its
// source outgrow the last-level cache, take stores that bypass the caches:
// the lines would be evicted unread anyway, and the store need not read them
// first.
inline constexpr size_t kLongSpanBytes = size_t{16} << 20;

// dst[i] = op(src[i]...) with stores that bypass the caches, in the lanes L
// of the path (ordinary stores where they may not stream), no destination
// just ahead of a source: single pixels up to a destination aligned for the
// widest lane, then aligned wide stores, fenced before returning.
template <class L, class Op, class... Src>
inline void stream_wide(uint32_t* dst, size_t n, Op op, const Src*... src) {
  auto body = [=](auto lane, size_t i) {
    using V = decltype(lane);
    op(V::load(src + i)...).stream(dst + i);
  };
  const size_t head = pixels_to_wide_alignment(dst, n, widest_bytes(L{}));
  walk_span(Lanes<Narrowest<L>>{}, head, body);
  walk_span(L{}, n, body, head);
  if constexpr (streams(L{})) store_fence();
}

// dst[i] = op(src[i]...) for n pixels in the lanes L of the path (Wide
// unless told), op written once for every lane type. A destination just
// ahead of a source takes the pair-wise order exactly; one that is no
// source streams past kLongSpanBytes where the lanes may.
template <class L = Wide, class Op, class... Src>
inline void map_span(uint32_t* dst, size_t n, Op op, const Src*... src) {
  auto body = [=](auto lane, size_t i) {
    using V = decltype(lane);
    op(V::load(src + i)...).store(dst + i);
  };
  if ((just_ahead(dst, src) || ...)) {
    walk_span(pairwise(L{}), n, body);
    return;
  }
  if constexpr (streams(L{})) {
    if (n >= kLongSpanBytes / 4 && !reads_destination(dst, n, src...)) {
      stream_wide<L>(dst, n, op, src...);
      return;
    }
  }
  walk_span(L{}, n, body);
}

// As map_span, with stores that bypass the caches whatever the size. The
// stores are fenced before returning, so a host that hands the buffer to
// another thread sees them in order. A destination that is also a source
// takes map_span with ordinary stores (and the pair-wise order just ahead of
// a source), whatever the size.
template <class L, class Op, class... Src>
inline void stream_span(uint32_t* dst, size_t n, Op op, const Src*... src) {
  if ((just_ahead(dst, src) || ...) || reads_destination(dst, n, src...))
    return map_span<L>(dst, n, op, src...);
  stream_wide<L>(dst, n, op, src...);
}

// Copies `bytes` bytes from s to d, which do not overlap, with stores that
// bypass the caches, in the lanes L of a path that may stream: ordinary
// stores up to a destination aligned for the widest lane, then aligned
// non-temporal stores with the source prefetched one group ahead (never past
// its end), then ordinary stores for what is left. The prefetch goes no
// further: farther ones compete with the processor's own and slow the copy
// down.
template <class L>
inline void stream_copy(unsigned char* d, const unsigned char* s, size_t bytes) {
  using V = decltype(widest(L{}));
  constexpr size_t kBytes = widest_bytes(L{});
  size_t head = (kBytes - reinterpret_cast<uintptr_t>(d) % kBytes) % kBytes;
  if (head > bytes) head = bytes;
  std::memcpy(d, s, head);
  size_t i = head;
  if constexpr (streams(L{})) {
    constexpr size_t kAhead = 64;  // bytes of source fetched ahead of the copy
    for (; bytes - i >= 64; i += 64) {
      if (bytes - i >= 64 + kAhead) prefetch(s + i + kAhead);
      for (size_t k = 0; k < 64; k += kBytes) V::load(s + i + k).stream(d + i + k);
    }
    store_fence();
  }
  std::memcpy(d + i, s + i, bytes - i);
}

}  // namespace gfx::simd
