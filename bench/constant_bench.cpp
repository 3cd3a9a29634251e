// SPDX-License-Identifier: MIT
// Constant-colour spans: gfx against std::fill_n (what memset does for a
// 32-bit pattern), libyuv's ARGBRect, SDL_FillRect, and pixman's fill and
// saturating ADD of a solid colour; memset itself gives the bandwidth a fill
// can reach.
#include <SDL.h>
#include <gfx/gfx.h>
#include <libyuv.h>
#include <pixman.h>

#include <algorithm>
#include <cstring>

#include "bench.h"
#include "libyuv_held.h"

using namespace gfxbench;

// Times writing or adding one constant colour over a whole span, the buffer being filled with
// pseudo-random pixels before the clock starts. Each benchmark repeats its call on the same
// buffer, uses ClobberMemory to keep the compiler from dropping the stores, and reports four bytes
// a pixel. The peers that want a rectangle see the span as rows of 1024 pixels, which divides the
// sizes in use exactly. The adding and subtracting ones work in place, so their values drift
// towards the limit from pass to pass.
static void Fill_gfx(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  GFXEnableMMX(1);
  for (auto _ : state) {
    GFXFill(px.data(), 0x11223344, int32_t(px.size()));
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(Fill_gfx)->Apply(sizes);

static void Fill_gfxplain(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  GFXEnableMMX(0);
  for (auto _ : state) {
    GFXFill(px.data(), 0x11223344, int32_t(px.size()));
    benchmark::ClobberMemory();
  }
  // Later benchmarks such as AddValue_gfx do not set the switch, so it must not stay cleared.
  GFXEnableMMX(1);
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(Fill_gfxplain)->Apply(sizes);

static void Fill_stdfill(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  for (auto _ : state) {
    std::fill_n(px.data(), px.size(), 0x11223344u);
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(Fill_stdfill)->Apply(sizes);

// The bandwidth of memset (one byte value): the fills' baseline.
static void Fill_memset(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  for (auto _ : state) {
    // Every pixel becomes 0x44444444, not the colour of the other fills. The length is in bytes,
    // hence the factor of 4.
    std::memset(px.data(), 0x44, px.size() * 4);
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(Fill_memset)->Apply(sizes);

static void Fill_pixman(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  // One row per 1024 pixels, as pixman fills rectangles.
  const int w = 1024, h = int(px.size() / 1024);
  for (auto _ : state) {
    // pixman_fill takes its stride in 32-bit words, so w is passed as it is; the libyuv and SDL
    // calls below want bytes, w * 4.
    pixman_fill(px.data(), w, 32, 0, 0, w, h, 0x11223344);
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(Fill_pixman)->Apply(sizes);

static void Fill_libyuv(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  const int w = 1024, h = int(px.size() / 1024);
  for (auto _ : state) {
    libyuv::ARGBRect(reinterpret_cast<uint8_t*>(px.data()), w * 4, 0, 0, w, h, 0x11223344);
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(Fill_libyuv)->Apply(sizes);
BENCHMARK_LIBYUV_HELD(Fill_libyuv)->Apply(sizes);

static void Fill_sdl(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  const int w = 1024, h = int(px.size() / 1024);
  // The surface borrows px's memory, and SDL_FreeSurface releases only the surface itself, so px
  // must live until after that call.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
  for (auto _ : state) {
    // A null rectangle means the whole surface. The colour is a raw pixel value in the surface's
    // format, so ARGB8888 stores the same bits as the other fills.
    SDL_FillRect(surface, nullptr, 0x11223344);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(surface);
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(Fill_sdl)->Apply(sizes);

static void AddValue_gfx(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  for (auto _ : state) {
    // Source and destination are the same buffer, so each pass adds to the result of the one
    // before.
    GFXAddValue(px.data(), px.data(), 0x01010101, 1024, 1024, int32_t(px.size() / 1024));
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(AddValue_gfx)->Apply(sizes);

static void AddValue_pixman(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  const int w = 1024, h = int(px.size() / 1024);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, px.data(), w * 4);
  // 0x0101 is the byte 0x01 widened to 16 bits, so each pass adds 1 to each channel. After at most
  // 255 passes all bytes stand at 0xFF and stay there.
  pixman_color_t c{0x0101, 0x0101, 0x0101, 0x0101};
  pixman_image_t* solid = pixman_image_create_solid_fill(&c);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_ADD, solid, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(solid);
  pixman_image_unref(dst);
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(AddValue_pixman)->Apply(sizes);

// The saturating forms against plain byte loops, which the compiler vectorises.
static void AddsValue_gfx(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  GFXEnableMMX(1);
  for (auto _ : state) {
    GFXAddsValue(px.data(), px.data(), 0x01010101, 0x00F0F0F0, 1024, 1024,
                 int32_t(px.size() / 1024));
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(AddsValue_gfx)->Apply(sizes);

static void AddsValue_loop(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  auto* b = reinterpret_cast<uint8_t*>(px.data());
  const size_t n = px.size() * 4;  // not re-read through the byte stores
  for (auto _ : state) {
    for (size_t i = 0; i < n; i += 4) {  // the ceilings as constants
      // The sum is an int, so 0xFF + 1 is 256 and does not wrap before the ceiling is applied. A
      // byte of 0xEF rises to 0xF0 and stays; one that starts at 0xF8 drops to 0xF0 in the first
      // pass.
      for (size_t k = 0; k < 3; ++k) b[i + k] = uint8_t(std::min(b[i + k] + 1, 0xF0));
      // The fourth byte, the top one of a little-endian pixel, has the full byte range as its
      // ceiling.
      b[i + 3] = uint8_t(std::min(b[i + 3] + 1, 0xFF));
    }
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(AddsValue_loop)->Apply(sizes);

static void SubValue_gfx(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  GFXEnableMMX(1);
  for (auto _ : state) {
    GFXSubValue(px.data(), px.data(), 0x01010101, 1024, 1024, int32_t(px.size() / 1024));
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(SubValue_gfx)->Apply(sizes);

static void SubValue_loop(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  auto* b = reinterpret_cast<uint8_t*>(px.data());
  const size_t n = px.size() * 4;  // not re-read through the byte stores
  for (auto _ : state) {
    // The test keeps 0 at 0; without it, 0 - 1 would be stored as 255.
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(b[i] > 0 ? b[i] - 1 : 0);
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(SubValue_loop)->Apply(sizes);

// One call a pixel: the cost of the call against a store.
static void Pset_gfx(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  GFXEnableMMX(1);
  for (auto _ : state) {
    // The loop over the pixels is inside the timed pass, so the call overhead is paid px.size()
    // times per iteration.
    for (auto& p : px) GFXPset(&p, 0x01020304, GFXMODE_ADD);
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(Pset_gfx)->Apply(sizes);

static void Pset_loop(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  auto* b = reinterpret_cast<uint8_t*>(px.data());
  const size_t n = px.size() * 4;  // not re-read through the byte stores
  for (auto _ : state) {
    // The amount 4 - (i & 3) runs 4, 3, 2, 1 over a pixel's bytes, which is 0x01020304 in
    // little-endian order. The sum is taken in unsigned and then capped: a first byte of 253 gives
    // 257 and is stored as 255.
    for (size_t i = 0; i < n; ++i)
      b[i] = uint8_t(std::min(unsigned(b[i]) + 4 - unsigned(i & 3), 255u));
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(Pset_loop)->Apply(sizes);
