// SPDX-License-Identifier: MIT
// SDL2_gfx, the primitives many programs draw with, as a peer for the
// rectangles, lines and text: its software renderer draws into the same kind
// of 32-bit buffer. Its work is close to ours, not the same: its
// antialiased line spreads coverage by blending rather than by masking, its
// blended line mixes by alpha with its own rounding, and its text puts
// glyphs from a byte-per-row font. Sizes match the gfx benchmarks of the
// same name.
#include <SDL.h>
#include <SDL2_gfxPrimitives.h>

#include <algorithm>
#include <string>

#include "bench.h"
#include "prims_bench.h"

using namespace gfxbench;

namespace {

// kSide pixels wide, `rows` high.
struct SdlTarget {
  std::vector<uint32_t> px;
  SDL_Surface* surface;
  SDL_Renderer* renderer;
  explicit SdlTarget(int rows = kSide)
      : px(pixels(size_t(kSide) * size_t(rows))),
        surface(SDL_CreateRGBSurfaceWithFormatFrom(px.data(), kSide, rows, 32, kSide * 4,
                                                   SDL_PIXELFORMAT_ARGB8888)),
        renderer(SDL_CreateSoftwareRenderer(surface)) {}
  SdlTarget(const SdlTarget&) = delete;
  SdlTarget& operator=(const SdlTarget&) = delete;
  ~SdlTarget() {
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  // Runs the queued drawing; the renderer batches until then.
  void flush() { SDL_RenderFlush(renderer); }
};

// Colours are 0xAABBGGRR.
constexpr Uint32 kOpaque = 0xFF4080C0u, kTranslucent = 0x604080C0u;

template <class Draw>
void sdl_lines(benchmark::State& state, Draw draw) {
  SdlTarget t;
  const auto segs = segments(size_t(state.range(0)));
  for (auto _ : state) {
    for (const auto& [a, b] : segs) draw(t.renderer, a, b);
    t.flush();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

}  // namespace

static void FillRect_sdl2gfx(benchmark::State& state) {
  SdlTarget t;
  const int rows = int(state.range(0) / kSide);
  for (auto _ : state) {
    boxColor(t.renderer, 0, Sint16(kSide - rows), kSide - 1, kSide - 1, kOpaque);
    t.flush();
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, size_t(state.range(0)) * 4);
}
BENCHMARK(FillRect_sdl2gfx)->Apply(rect_sizes);

static void HLine_sdl2gfx(benchmark::State& state) {
  SdlTarget t;
  const int count = std::max(1, int(state.range(0) / 1000));
  for (auto _ : state) {
    for (int i = 0; i < count; ++i)
      hlineColor(t.renderer, 3, 1002, Sint16(kSide - 1 - i % kSide), kOpaque);
    t.flush();
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, size_t(count) * 1000 * 4);
}
BENCHMARK(HLine_sdl2gfx)->Apply(line_sizes);

static void VLine_sdl2gfx(benchmark::State& state) {
  SdlTarget t;
  const int count = std::max(1, int(state.range(0) / 1000));
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) vlineColor(t.renderer, Sint16(i % kSide), 21, 1020, kOpaque);
    t.flush();
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, size_t(count) * 1000 * 4);
}
BENCHMARK(VLine_sdl2gfx)->Apply(line_sizes);

static void Line_sdl2gfx(benchmark::State& state) {
  sdl_lines(state, [](SDL_Renderer* r, const GFXPoint& a, const GFXPoint& b) {
    lineColor(r, Sint16(a.x), Sint16(a.y), Sint16(b.x), Sint16(b.y), kOpaque);
  });
}
BENCHMARK(Line_sdl2gfx)->Apply(line_sizes);

static void AALine_sdl2gfx(benchmark::State& state) {
  sdl_lines(state, [](SDL_Renderer* r, const GFXPoint& a, const GFXPoint& b) {
    aalineColor(r, Sint16(a.x), Sint16(a.y), Sint16(b.x), Sint16(b.y), kOpaque);
  });
}
BENCHMARK(AALine_sdl2gfx)->Apply(line_sizes);

static void BlendLine_sdl2gfx(benchmark::State& state) {
  sdl_lines(state, [](SDL_Renderer* r, const GFXPoint& a, const GFXPoint& b) {
    lineColor(r, Sint16(a.x), Sint16(a.y), Sint16(b.x), Sint16(b.y), kTranslucent);
  });
}
BENCHMARK(BlendLine_sdl2gfx)->Apply(line_sizes);

// Lines of 128 characters from an 8 by 16 font of random rows, like the gfx
// string benchmark, 64 lines to a 1024 by 1024 target.
static void String_sdl2gfx(benchmark::State& state) {
  SdlTarget t;
  std::vector<unsigned char> font(256 * 16);
  uint32_t seed = 11;
  for (auto& row : font)
    row = static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24);
  gfxPrimitivesSetFont(font.data(), 8, 16);
  const int n = int(state.range(0));
  const auto lines = text_lines(n, kSide / 8);
  for (auto _ : state) {
    for (size_t i = 0; i < lines.size(); ++i)
      stringColor(t.renderer, 0, Sint16((i % (kSide / 16)) * 16), lines[i].c_str(), kOpaque);
    t.flush();
    benchmark::ClobberMemory();
  }
  gfxPrimitivesSetFont(nullptr, 8, 8);
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(String_sdl2gfx)->Apply(text_sizes);
