/* SPDX-License-Identifier: MIT */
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

// A 1024 by 1024 surface, its colour and alpha set, in fill mode.
struct Target {
  std::vector<uint32_t> px = pixels(size_t(kSide) * kSide);
  GFXSurface surface{};
  Target() {
    surface.pixels = px.data();
    surface.width = kSide;
    surface.height = kSide;
    surface.color = 0x00C08040;
    surface.mode = GFXMODE_FILL;
    surface.alpha = 96;
    surface.pitch = kSide * 4;
  }
};

// Random lines of 100 pixels, in any direction, whose pixels add up to
// about `total`, inside the target with a column and a row to spare for the
// antialiased line.
inline std::vector<std::pair<GFXPoint, GFXPoint>> segments(size_t total) {
  constexpr int kLength = 100, kRoom = kSide - 1 - (kLength - 1);
  std::vector<std::pair<GFXPoint, GFXPoint>> out;
  uint32_t seed = 5;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return int((seed >> 8) % uint32_t(n));
  };
  for (size_t drawn = 0; drawn < total; drawn += kLength) {
    // The major axis spans kLength pixels; the minor one anything up to that.
    const int lo = next(kRoom), minorLo = next(kRoom), minor = next(kLength);
    const bool xMajor = next(2) == 0, forward = next(2) == 0, rising = next(2) == 0;
    const int m0 = forward ? lo : lo + kLength - 1, m1 = forward ? lo + kLength - 1 : lo;
    const int n0 = rising ? minorLo : minorLo + minor, n1 = rising ? minorLo + minor : minorLo;
    out.push_back(xMajor ? std::pair{GFXPoint{m0, n0}, GFXPoint{m1, n1}}
                         : std::pair{GFXPoint{n0, m0}, GFXPoint{n1, m1}});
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
