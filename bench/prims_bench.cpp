// SPDX-License-Identifier: MIT
// Rectangles and lines. Rectangles go against pixman's fill, axis lines
// against std::fill_n and a strided loop, the Bresenham line against a plain
// loop of the same walk and against its limit, the same stores alone;
// SDL2_gfx draws all of them in sdl_bench.cpp. Sizes are pixels drawn per
// iteration.
#include "prims_bench.h"

#include <gfx/gfx.h>
#include <pixman.h>

#include <algorithm>
#include <cstdlib>

#include "bench.h"

using namespace gfxbench;

namespace {

template <class Draw>
void lines(benchmark::State& state, Draw draw) {
  Target t;
  const auto segs = segments(size_t(state.range(0)));
  for (auto _ : state) {
    for (const auto& [a, b] : segs) draw(t.surface, a, b);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

}  // namespace

static void FillRect_gfx(benchmark::State& state) {
  Target t;
  GFXEnableMMX(1);
  const int rows = int(state.range(0) / kSide);
  const GFXRect r{0, 0, kSide - 1, rows - 1};  // the bottom rows
  for (auto _ : state) {
    GFXFillRect(&t.surface, &r);
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, size_t(state.range(0)) * 4);
}
BENCHMARK(FillRect_gfx)->Apply(rect_sizes);

static void FillRect_pixman(benchmark::State& state) {
  Target t;
  const int rows = int(state.range(0) / kSide);
  for (auto _ : state) {
    pixman_fill(t.px.data(), kSide, 32, 0, kSide - rows, kSide, rows, 0x00C08040);
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, size_t(state.range(0)) * 4);
}
BENCHMARK(FillRect_pixman)->Apply(rect_sizes);

// Axis lines of 1000 pixels, as many as make up `n` pixels.
static void HLine_gfx(benchmark::State& state) {
  Target t;
  GFXEnableMMX(1);
  const int count = std::max(1, int(state.range(0) / 1000));
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      const GFXRect r{3, 0, 1002, i % kSide};
      GFXDrawHorizontalLine(&t.surface, &r);
    }
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, size_t(count) * 1000 * 4);
}
BENCHMARK(HLine_gfx)->Apply(line_sizes);

static void HLine_stdfill(benchmark::State& state) {
  Target t;
  const int count = std::max(1, int(state.range(0) / 1000));
  for (auto _ : state) {
    for (int i = 0; i < count; ++i)
      std::fill_n(t.px.data() + size_t(kSide - 1 - i % kSide) * kSide + 3, 1000, 0x00C08040u);
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, size_t(count) * 1000 * 4);
}
BENCHMARK(HLine_stdfill)->Apply(line_sizes);

static void VLine_gfx(benchmark::State& state) {
  Target t;
  const int count = std::max(1, int(state.range(0) / 1000));
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      const GFXRect r{i % kSide, 3, 0, 1002};
      GFXDrawVerticalLine(&t.surface, &r);
    }
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, size_t(count) * 1000 * 4);
}
BENCHMARK(VLine_gfx)->Apply(line_sizes);

static void VLine_loop(benchmark::State& state) {
  Target t;
  const int count = std::max(1, int(state.range(0) / 1000));
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      uint32_t* p = t.px.data() + size_t(kSide - 1 - 1002) * kSide + size_t(i % kSide);
      for (int k = 0; k < 1000; ++k, p += kSide) *p = 0x00C08040u;
    }
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, size_t(count) * 1000 * 4);
}
BENCHMARK(VLine_loop)->Apply(line_sizes);

static void Line_gfx(benchmark::State& state) {
  lines(state,
        [](const GFXSurface& s, const GFXPoint& a, const GFXPoint& b) { GFXDrawLine(&s, &a, &b); });
}
BENCHMARK(Line_gfx)->Apply(line_sizes);

// The same walk, written plainly: plot(x, y) for each pixel from a to b.
template <class Plot>
static void walk(const GFXPoint& a, const GFXPoint& b, Plot plot) {
  const int dx = b.x - a.x, dy = b.y - a.y, sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const int adx = std::abs(dx), ady = std::abs(dy);
  const bool xmajor = adx > ady;
  const int major = xmajor ? adx : ady, minor = xmajor ? ady : adx;
  int x = a.x, y = a.y, e = 0;
  for (int k = 0; k <= major; ++k) {
    plot(x, y);
    e += minor;
    if (e >= major) {
      e -= major;
      (xmajor ? y : x) += xmajor ? sy : sx;
    }
    (xmajor ? x : y) += xmajor ? sx : sy;
  }
}

static void Line_loop(benchmark::State& state) {
  lines(state, [](const GFXSurface& s, const GFXPoint& a, const GFXPoint& b) {
    walk(a, b, [&](int x, int y) { s.pixels[y * s.width + x] = s.color; });
  });
}
BENCHMARK(Line_loop)->Apply(line_sizes);

// The limit of the line benchmarks: the pixels of Line_gfx's lines, their
// offsets worked out beforehand, stored in the same order with nothing else
// done per pixel. Fails unless GFXDrawLine draws exactly those pixels.
static void Line_limit(benchmark::State& state) {
  Target t;
  std::vector<uint32_t> offsets;
  for (const auto& [a, b] : segments(size_t(state.range(0))))
    walk(a, b, [&](int x, int y) { offsets.push_back(uint32_t(y * kSide + x)); });
  std::vector<uint32_t> drawn(t.px.size()), walked(t.px.size());
  GFXSurface marks = t.surface;
  marks.pixels = drawn.data();
  marks.color = 1;
  for (const auto& [a, b] : segments(size_t(state.range(0)))) GFXDrawLine(&marks, &a, &b);
  for (uint32_t o : offsets) walked[o] = 1;
  if (drawn != walked) {
    state.SkipWithError("GFXDrawLine draws other pixels than the walk");
    return;
  }
  uint32_t* const px = t.px.data();
  const uint32_t color = t.surface.color;
  for (auto _ : state) {
    for (uint32_t o : offsets) px[o] = color;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(Line_limit)->Apply(line_sizes);

static void AALine_gfx(benchmark::State& state) {
  lines(state, [](const GFXSurface& s, const GFXPoint& a, const GFXPoint& b) {
    GFXDrawAALine(&s, &a, &b);
  });
}
BENCHMARK(AALine_gfx)->Apply(line_sizes);

static void BlendLine_gfx(benchmark::State& state) {
  lines(state, [](const GFXSurface& s, const GFXPoint& a, const GFXPoint& b) {
    GFXDrawLineBlend(&s, &a, &b);
  });
}
BENCHMARK(BlendLine_gfx)->Apply(line_sizes);
