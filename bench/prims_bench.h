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

// Random segments of 100 pixels each (the major axis spans 100 pixels, the
// minor axis 0 to 100, in any of the eight directions) adding up to about
// `total` pixels, inside the target with a column and a row to spare for
// the antialiased line.
inline std::vector<std::pair<GFXPoint, GFXPoint>> segments(size_t total) {
  constexpr int kLength = 100;
  std::vector<std::pair<GFXPoint, GFXPoint>> out;
  uint32_t seed = 5;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(n));
  };
  for (size_t drawn = 0; drawn < total; drawn += kLength) {
    const int major = kLength - 1, minor = next(kLength);
    const bool xmajor = next(2) != 0;
    const int dx = xmajor ? major : minor, dy = xmajor ? minor : major;
    GFXPoint a{next(kSide - 1 - dx), next(kSide - 1 - dy)}, b{a.x + dx, a.y + dy};
    if (next(2)) std::swap(a.x, b.x);
    if (next(2)) std::swap(a.y, b.y);
    out.push_back({a, b});
  }
  return out;
}

inline void line_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1 << 10)->Arg(1 << 16)->Arg(1 << 20);
}

// Rectangles of `n` pixels, kSide wide (at most kSide rows): as many pixels
// as 64x64 and 512x512, and the whole target.
inline void rect_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1 << 12)->Arg(1 << 18)->Arg(1 << 20);
}

}  // namespace gfxbench
