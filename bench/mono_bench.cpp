// SPDX-License-Identifier: MIT
// One-bit masks and bitmap text. Put and add go against pixman compositing a
// solid colour through an a1 mask (OVER with an opaque colour puts it where
// the bit is set; ADD adds it); subtract goes against a plain bit loop.
// Single glyphs have no peer and report their own speed; strings meet
// SDL2_gfx in sdl_bench.cpp. Sizes are mask pixels (masks) or characters
// (text), drawn with 8 by 16 glyphs on a 1024 by 1024 target.
#include <SDL2_gfxPrimitives_font.h>
#include <gfx/gfx.h>
#include <pixman.h>

#include <algorithm>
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

// Masks of 512 by 512 bits with a given share of them set, each bit on its
// own at random: the argument is the percentage (10, 50 or 90).
static void DensityMask_gfx(benchmark::State& state) {
  const int side = 512;
  const GFXSize target{side, side}, mask{side, side};
  const GFXPoint at{0, side - 1};
  std::vector<uint32_t> px = pixels(size_t(side) * side);
  std::vector<uint32_t> bits(size_t(side) * side / 32, 0);
  uint32_t seed = 5;
  const uint32_t below = uint32_t(uint64_t(state.range(0)) * 0xFFFFFFFFu / 100);
  for (size_t i = 0; i < bits.size() * 32; ++i)
    if ((seed = seed * 1664525u + 1013904223u) < below) bits[i / 32] |= 1u << (i % 32);
  for (auto _ : state) {
    GFXPutMonoBMP(px.data(), &target, bits.data(), &mask, &at, 0x20304050);
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(DensityMask_gfx)->Arg(10)->Arg(50)->Arg(90);

// Real glyph shapes: SDL2_gfx's built-in 8 by 8 font, characters 32 to 126,
// drawing lines of English text over a 1024 by 1024 target with one call a
// line. The argument is the characters drawn per iteration.
static void RealText_gfx(benchmark::State& state) {
  constexpr int kW = 8, kH = 8, kFirst = 32, kCount = 95, kStrip = kCount * kW;
  std::vector<uint32_t> strip(size_t(kStrip) * kH / 32 + 1, 0);
  // The font's rows run top first, bit 7 leftmost; the strip's bottom first,
  // bit 0 leftmost.
  for (int g = 0; g < kCount; ++g)
    for (int row = 0; row < kH; ++row)
      for (int col = 0; col < kW; ++col)
        if (gfxPrimitivesFontdata[(kFirst + g) * kH + row] >> (7 - col) & 1) {
          const size_t b = size_t(kH - 1 - row) * kStrip + size_t(g * kW + col);
          strip[b / 32] |= 1u << (b % 32);
        }
  std::vector<GFXGlyph> glyphs;
  std::string map;
  for (int g = 0; g < kCount; ++g) {
    glyphs.push_back({uint16_t(g * kW), uint16_t(kW)});
    map += char(kFirst + g);
  }
  const GFXFont font{strip.data(), kStrip, kH, glyphs.data(), map.c_str(), 0};
  std::vector<uint32_t> px = pixels(size_t(kRow) * kRow);
  const GFXSize target{kRow, kRow};
  const std::string prose =
      "The quick brown fox jumps over the lazy dog; pack my box with five dozen liquor jugs! "
      "Sphinx of black quartz, judge my vow. 0123456789 (a + b) * c = d. ";
  const int n = int(state.range(0)), perLine = kRow / kW;
  std::vector<std::string> lines;
  for (int k = 0; k < n; k += perLine) {
    std::string line;
    for (int j = k; j < std::min(n, k + perLine); ++j) line += prose[size_t(j) % prose.size()];
    lines.push_back(line);
  }
  for (auto _ : state) {
    for (size_t i = 0; i < lines.size(); ++i) {
      const GFXPoint at{0, kRow - 1 - int32_t(i % (kRow / kH)) * kH};
      GFXDrawString(px.data(), &target, &font, lines[i].c_str(), &at, 0x00405060, 0);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(RealText_gfx)->Apply(text_sizes);
