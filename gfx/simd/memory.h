/* SPDX-License-Identifier: MIT */
// Bulk stores for long runs: string instructions past the size where a run
// no longer fits the core's own caches, ordinary wide stores from an aligned
// start below it. Each writes exactly the bytes it is given, front to back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gfx/simd/isa.h"
#include "gfx/simd/lanes.h"
#include "gfx/simd/span.h"

namespace gfx::simd {

// The string store is the general registers' own, so every x86 rung but the
// portable one uses it, on every path.
#if defined(GFX_LANES_128) || defined(GFX_LANES_64)
#define GFX_STRING_STORES 1
#endif

// Runs of at least this many bytes take the string instructions, which on
// long runs write whole cache lines without reading them first.
inline constexpr size_t kStringBytes = size_t{512} << 10;
// Fills of at least this many bytes take the string store. The 256-bit
// rung's stores keep up with it until the run outgrows the core's caches;
// the 128-bit rung's are half as wide, and the string store passes them
// from 2 KiB on, the MMX rung's (half as wide again) from 1 KiB.
#if defined(GFX_LANES_256)
inline constexpr size_t kStringFillBytes = kStringBytes;
#elif defined(GFX_LANES_128)
inline constexpr size_t kStringFillBytes = size_t{2} << 10;
#else
inline constexpr size_t kStringFillBytes = size_t{1} << 10;
#endif
// The cache line: a string store that starts on one keeps to whole lines.
inline constexpr size_t kLineBytes = 64;

// Bytes from p up to the next line boundary, at most n.
inline size_t bytes_to_line(const void* p, size_t n) {
  const size_t head = (kLineBytes - reinterpret_cast<uintptr_t>(p) % kLineBytes) % kLineBytes;
  return head < n ? head : n;
}

#if defined(GFX_STRING_STORES)
// rep movsb: `bytes` bytes from s to d, front to back.
inline void string_copy(void* d, const void* s, size_t bytes) {
  __asm__ __volatile__("rep movsb" : "+D"(d), "+S"(s), "+c"(bytes) : : "memory");
}
// rep stosl: `count` copies of the 32-bit value v from d on, front to back.
inline void string_fill(void* d, uint32_t v, size_t count) {
  __asm__ __volatile__("rep stosl" : "+D"(d), "+c"(count) : "a"(v) : "memory");
}
#endif

// Copies `bytes` bytes from s to d, which do not overlap: ordinary stores up
// to a line boundary of the destination, non-temporal stores of whole lines,
// ordinary stores for the rest. The caller fences (store_fence) before it
// returns to the host. Where the wide lanes may not stream (the MMX rung,
// whose only streaming store belongs to the integer-SSE paths), the whole
// lines take the string copy, which also writes lines without reading them.
inline void stream_lines(void* dst, const void* src, size_t bytes) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  size_t i = bytes_to_line(d, bytes);
  std::memcpy(d, s, i);
#if defined(GFX_LANES_128)
  for (; bytes - i >= kLineBytes; i += kLineBytes)
    for (size_t k = 0; k < kLineBytes; k += kWideBytes) WideLane::load(s + i + k).stream(d + i + k);
#elif defined(GFX_STRING_STORES)
  const size_t lines = (bytes - i) / kLineBytes * kLineBytes;
  string_copy(d + i, s + i, lines);
  i += lines;
#endif
  std::memcpy(d + i, s + i, bytes - i);
}

// Copies `bytes` bytes from s to d, which do not overlap.
inline void copy_bytes(void* dst, const void* src, size_t bytes) {
#if defined(GFX_STRING_STORES)
  if (bytes >= kStringBytes) {
    // Up to a line boundary of the destination, then whole lines.
    auto* d = static_cast<unsigned char*>(dst);
    const auto* s = static_cast<const unsigned char*>(src);
    const size_t head = bytes_to_line(d, bytes);
    std::memcpy(d, s, head);
    string_copy(d + head, s + head, bytes - head);
    return;
  }
#endif
  std::memcpy(dst, src, bytes);
}

// Sets n pixels from dst on to c. Short runs: single pixels up to an address
// aligned for the widest lane, then wide stores that never cross it; long
// runs: the string store from a line boundary.
inline void fill_pixels(uint32_t* dst, uint32_t c, size_t n) {
  auto body = [=](auto lane, size_t i) { decltype(lane)::splat(c).store(dst + i); };
  size_t head = pixels_to_wide_alignment(dst, n);
#if defined(GFX_STRING_STORES)
  if (n * 4 >= kStringFillBytes && reinterpret_cast<uintptr_t>(dst) % 4 == 0) {
    head = bytes_to_line(dst, n * 4) / 4;
    walk_span(Wide{}, head, body);
    string_fill(dst + head, c, n - head);
    return;
  }
#endif
  walk_span(Lanes<Px>{}, head, body);
  walk_span(Wide{}, n, body, head);
}

}  // namespace gfx::simd
