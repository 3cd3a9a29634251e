// Shared sizes and buffers for the benchmarks. Every family runs on a small
// (cache-resident), a medium and a large (memory-bound) span, gfx beside the
// peers that do the same work.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace gfxbench {

inline void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 22);
}

inline std::vector<uint32_t> pixels(size_t n, uint32_t seed = 1) {
  std::vector<uint32_t> v(n);
  for (auto& p : v) p = seed = seed * 1664525u + 1013904223u;
  return v;
}

inline void bytes_per_iter(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

}  // namespace gfxbench
