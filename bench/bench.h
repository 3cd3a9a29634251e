/* SPDX-License-Identifier: MIT */
// Shared sizes and buffers for the benchmarks. Every family runs on a small
// (cache-resident, 64x64), a medium (512x512) and a large (memory-bound,
// 4096x4096) span, gfx beside the peers that do the same work.
#pragma once

#include <benchmark/benchmark.h>
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace gfxbench {

inline void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1 << 12)->Arg(1 << 18)->Arg(1 << 24);
}

// The span-size sweep (the Sweep benchmarks): 64 to 16M pixels, four
// times more each step.
inline void sweep_sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n = 64; n <= (int64_t{1} << 24); n *= 4) b->Arg(n);
}

inline std::vector<uint32_t> pixels(size_t n, uint32_t seed = 1) {
  std::vector<uint32_t> v(n);
  for (auto& p : v) p = seed = seed * 1664525u + 1013904223u;
  return v;
}

inline void bytes_per_iter(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Characters drawn per iteration by the glyph and string benchmarks: one
// line, four lines and a full 1024 by 1024 page of 8 by 16 glyphs.
inline void text_sizes(benchmark::internal::Benchmark* b) { b->Arg(16)->Arg(512)->Arg(8192); }

// The text of the string benchmarks: n characters cycling through the 96
// from ' ', in lines of perLine.
inline std::vector<std::string> text_lines(int n, int perLine) {
  std::vector<std::string> lines;
  for (int k = 0; k < n; k += perLine) {
    std::string line;
    for (int j = k; j < std::min(n, k + perLine); ++j) line += char(' ' + j % 96);
    lines.push_back(line);
  }
  return lines;
}

// The plain non-temporal copy the streaming paths are held against: 16-byte
// stores that bypass the caches, from the first 16-byte boundary of dst,
// with a fence at the end.
inline void stream_copy(uint32_t* dst, const uint32_t* src, size_t n) {
  size_t i = 0;
  for (; i < n && (reinterpret_cast<uintptr_t>(dst + i) & 15) != 0; ++i) dst[i] = src[i];
  for (; i + 4 <= n; i += 4)
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
  for (; i < n; ++i) dst[i] = src[i];
  _mm_sfence();
}

}  // namespace gfxbench
