// SPDX-License-Identifier: MIT
// One-bit masks and bitmap text. Put and add go against pixman compositing a
// solid colour through an a1 mask (OVER with an opaque colour puts it where
// the bit is set; ADD adds it); subtract goes against a plain bit loop.
// Single glyphs have no peer and report their own speed; strings meet
// SDL2_gfx in sdl_bench.cpp. Sizes are mask pixels (masks) or characters
// (text), drawn with 8 by 16 glyphs on a 1024 by 1024 target.
#include <gfx/gfx.h>
#include <pixman.h>

#include <string>

#include "bench.h"

using namespace gfxbench;

namespace {

constexpr int kRow = 1024;

// A target of n pixels, kRow wide, and a mask covering it with about half of
// its bits set.
struct MaskCase {
  std::vector<uint32_t> px, bits;
  GFXSize target, mask;
  GFXPoint at;
  // sparse: about one bit in 32 set, at random.
  explicit MaskCase(benchmark::State& state, bool sparse = false)
      : px(pixels(size_t(state.range(0)))),
        bits(pixels(size_t(state.range(0)) / 32, 9)),
        target{kRow, int32_t(state.range(0) / kRow)},
        mask{kRow, int32_t(state.range(0) / kRow)},
        at{0, int32_t(state.range(0) / kRow) - 1} {
    if (sparse)
      for (auto& w : bits) w = 1u << (w & 31);
  }
};

using MaskFn = void (*)(uint32_t*, const GFXSize*, const uint32_t*, const GFXSize*, const GFXPoint*,
                        uint32_t);

void mask_gfx(benchmark::State& state, MaskFn fn, bool sparse = false) {
  MaskCase m(state, sparse);
  for (auto _ : state) {
    fn(m.px.data(), &m.target, m.bits.data(), &m.mask, &m.at, 0x20304050);
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, m.px.size() * 4);
}

void mask_pixman(benchmark::State& state, pixman_op_t op, bool sparse = false) {
  MaskCase m(state, sparse);
  const int rows = m.target.height;
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kRow, rows, m.px.data(), kRow * 4);
  pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a1, kRow, rows, m.bits.data(), kRow / 8);
  pixman_color_t c{0x3030, 0x4040, 0x5050, 0xFFFF};
  pixman_image_t* solid = pixman_image_create_solid_fill(&c);
  for (auto _ : state) {
    pixman_image_composite32(op, solid, mask, dst, 0, 0, 0, 0, 0, 0, kRow, rows);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(solid);
  pixman_image_unref(mask);
  pixman_image_unref(dst);
  bytes_per_iter(state, m.px.size() * 4);
}

// A font of 96 glyphs, 8 by 16, in one strip of random bits.
struct Text {
  static constexpr int kGlyphs = 96, kW = 8, kH = 16, kPerLine = kRow / kW;
  std::vector<uint32_t> strip = pixels(size_t(kGlyphs) * kW * kH / 32 + 1, 11);
  std::vector<GFXGlyph> glyphs;
  std::string map;
  GFXFont font{};
  std::vector<uint32_t> px = pixels(size_t(kRow) * kRow);
  GFXSize target{kRow, kRow};
  Text() {
    for (int g = 0; g < kGlyphs; ++g) {
      glyphs.push_back({uint16_t(g * kW), uint16_t(kW)});
      map += char(' ' + g);
    }
    font = {strip.data(), kGlyphs * kW, kH, glyphs.data(), map.c_str(), 0};
  }
  // Character k of a page: lines of kPerLine characters, kLines lines a
  // page filling the 1024 by 1024 target from memory row 0.
  static constexpr int kLines = kRow / kH;
  GFXPoint pen(int k) const {
    return {(k % kPerLine) * kW, kRow - 1 - ((k / kPerLine) % kLines) * kH};
  }
};

using GlyphFn = void (*)(uint32_t*, const GFXSize*, const GFXFont*, int32_t, const GFXPoint*,
                         uint32_t);

void glyphs(benchmark::State& state, GlyphFn fn) {
  Text t;
  const int n = int(state.range(0));
  for (auto _ : state) {
    for (int k = 0; k < n; ++k) {
      const GFXPoint at = t.pen(k);
      fn(t.px.data(), &t.target, &t.font, k % Text::kGlyphs, &at, 0x00405060);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

}  // namespace

static void PutMask_gfx(benchmark::State& state) { mask_gfx(state, GFXPutMonoBMP); }
BENCHMARK(PutMask_gfx)->Apply(sizes);
static void PutMask_pixman(benchmark::State& state) { mask_pixman(state, PIXMAN_OP_OVER); }
BENCHMARK(PutMask_pixman)->Apply(sizes);

static void SparseMask_gfx(benchmark::State& state) { mask_gfx(state, GFXPutMonoBMP, true); }
BENCHMARK(SparseMask_gfx)->Apply(sizes);
static void SparseMask_pixman(benchmark::State& state) { mask_pixman(state, PIXMAN_OP_OVER, true); }
BENCHMARK(SparseMask_pixman)->Apply(sizes);

static void AddMask_gfx(benchmark::State& state) { mask_gfx(state, GFXAddMonoBMP); }
BENCHMARK(AddMask_gfx)->Apply(sizes);
static void AddMask_pixman(benchmark::State& state) { mask_pixman(state, PIXMAN_OP_ADD); }
BENCHMARK(AddMask_pixman)->Apply(sizes);

static void SubMask_gfx(benchmark::State& state) { mask_gfx(state, GFXSubMonoBMP); }
BENCHMARK(SubMask_gfx)->Apply(sizes);

static void SubMask_loop(benchmark::State& state) {
  MaskCase m(state);
  for (auto _ : state) {
    for (size_t i = 0; i < m.px.size(); ++i) {
      if (!(m.bits[i >> 5] >> (i & 31) & 1)) continue;
      uint32_t p = m.px[i], out = p & 0xFF000000u;
      for (int k = 0; k < 24; k += 8) {
        const int b = int(p >> k & 0xFF) - int(0x20304050u >> k & 0xFF);
        out |= uint32_t(b > 0 ? b : 0) << k;
      }
      m.px[i] = out;
    }
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, m.px.size() * 4);
}
BENCHMARK(SubMask_loop)->Apply(sizes);

static void PutChr_gfx(benchmark::State& state) { glyphs(state, GFXPutMonoFontChr); }
BENCHMARK(PutChr_gfx)->Apply(text_sizes);
static void AddChr_gfx(benchmark::State& state) { glyphs(state, GFXAddMonoFontChr); }
BENCHMARK(AddChr_gfx)->Apply(text_sizes);
static void SubChr_gfx(benchmark::State& state) { glyphs(state, GFXSubMonoFontChr); }
BENCHMARK(SubChr_gfx)->Apply(text_sizes);

// Lines of text drawn with one call each.
static void String_gfx(benchmark::State& state) {
  Text t;
  const int n = int(state.range(0));
  const auto lines = text_lines(n, Text::kPerLine);  // every character is in the map
  for (auto _ : state) {
    for (size_t i = 0; i < lines.size(); ++i) {
      const GFXPoint at = t.pen(int(i) * Text::kPerLine);
      GFXDrawString(t.px.data(), &t.target, &t.font, lines[i].c_str(), &at, 0x00405060, 0);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(String_gfx)->Apply(text_sizes);
