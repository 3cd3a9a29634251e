// Shared sizes and buffers for the benchmarks. Every family runs on a small
// (cache-resident), a medium and a large (memory-bound) span, gfx beside the
// peers that do the same work.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace gfxbench {

inline void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1 << 12)->Arg(1 << 18)->Arg(1 << 24);
}

inline std::vector<uint32_t> pixels(size_t n, uint32_t seed = 1) {
  std::vector<uint32_t> v(n);
  for (auto& p : v) p = seed = seed * 1664525u + 1013904223u;
  return v;
}

inline void bytes_per_iter(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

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

}  // namespace gfxbench
