// What the primitive benchmarks share: the square target's side, the random
// segments of the line benchmarks and the sizes.
#pragma once

#include <gfx/gfx.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "bench.h"

namespace gfxbench {

constexpr int kSide = 1024;

// Random segments whose lengths add up to about `total` pixels, inside the
// target with a column and a row to spare for the antialiased line.
inline std::vector<std::pair<GFXPoint, GFXPoint>> segments(size_t total) {
  std::vector<std::pair<GFXPoint, GFXPoint>> out;
  uint32_t seed = 5;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(n));
  };
  for (size_t drawn = 0; drawn < total;) {
    const GFXPoint a{next(kSide - 1), next(kSide - 1)}, b{next(kSide - 1), next(kSide - 1)};
    drawn += size_t(std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)) + 1);
    out.push_back({a, b});
  }
  return out;
}

inline void line_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);
}

// Rectangles of `n` pixels, kSide wide (at most kSide rows).
inline void rect_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);
}

}  // namespace gfxbench
