// SPDX-License-Identifier: MIT
// A fixed workload per family and path, for counting instructions under
// callgrind (scripts/bench.sh --instructions). Run it as
//   valgrind --tool=callgrind --collect-atstart=no gfx_instructions
// Each workload runs once to warm up, then once with collection on, and its
// counts are dumped under the name family/path; stdout lists every name with
// the units (pixels, lines or characters) the workload does. Outside
// valgrind the requests do nothing and the program is a quick smoke test.
#include <gfx/gfx.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench.h"
#include "prims_bench.h"

using namespace gfxbench;

namespace {

// The image is 128 by 128, so kN is 16384 pixels. It has to stay a multiple of 32, because the
// one-bit masks below are sized as kN / 32 words (512 here).
constexpr int kW = 128, kH = 128, kN = kW * kH;  // the pixel workload

struct Path {
  const char* name;
  int mmx, sse;
};
// The sse row sets both switches, so its counts are for SSE with MMX also on, not for SSE alone.
constexpr Path kPaths[] = {{"plain", 0, 0}, {"mmx", 1, 0}, {"sse", 1, 1}};

// One call of `run` must do exactly `units` units, since that figure is printed unmeasured beside
// the name. `run` must also be repeatable: it is called twice on each path.
struct Work {
  const char* family;
  const char* unit;
  long units;
  std::function<void()> run;
};

// Sets both switches before each path, so nothing carries over from the path before. The pixels do
// carry over: each run draws on what the last one left.
void count(const Work& w) {
  for (const Path& p : kPaths) {
    GFXEnableMMX(p.mmx);
    GFXEnableSSE(p.sse);
    w.run();  // warm up: caches, lazy set-up, branch history
    const std::string name = std::string(w.family) + "/" + p.name;
    // Zeroing comes after the warm-up and after the name is built, so the dump holds the second
    // run alone. The toggles flip a state rather than set it, so they must stay paired: an odd one
    // would invert collection for every later workload.
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
    w.run();
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(name.c_str());
    std::printf("%s %ld %s\n", name.c_str(), w.units, w.unit);
  }
  GFXEnableSSE(0);
  GFXEnableMMX(1);
}

}  // namespace

int main() {
  auto a = pixels(kN, 1), b = pixels(kN, 2), dst = pixels(kN, 3);
  auto table = pixels(256, 7), bits = pixels(kN / 32, 9);
  std::vector<uint8_t> rgb(size_t(kN) * 3);
  std::vector<int32_t> offsets(kN);
  // 4 * i is the byte offset of pixel i, and the second term shifts it by 0 to 60 bytes, often off
  // a pixel boundary: i = 1 gives 4 + 50 = 54. The largest possible, 65532 + 60, stays inside the
  // 65792 bytes of `wide`, which is what its 64 extra pixels are for.
  for (int i = 0; i < kN; ++i) offsets[i] = 4 * i + (i * 7919) % 61;
  auto wide = pixels(size_t(kN) + 64, 4);

  // A 1024 by 1024 surface for the primitives and the text.
  Target target;
  auto& page = target.px;
  GFXSurface& surface = target.surface;
  const GFXSize pageSize{kSide, kSide}, maskSize{kW, kH};
  // y counts up from the bottom row, so kH - 1 lays the mask over the whole target from memory row
  // 0.
  const GFXPoint maskAt{0, kH - 1};
  const auto segs = segments(100 * 100);  // 100 lines of 100 pixels

  // A font of 96 glyphs, 8 by 16, from random bits; 8 lines of 128 characters.
  auto strip = pixels(96 * 8 * 16 / 32 + 1, 11);
  // Entry g of `glyphs` and character g of `map` belong together, so both must grow in step.
  std::vector<GFXGlyph> glyphs;
  std::string map;
  for (int g = 0; g < 96; ++g) {
    glyphs.push_back({uint16_t(g * 8), uint16_t(8)});
    map += char(' ' + g);
  }
  // The font keeps pointers into `strip`, `glyphs` and `map`, so it is built once they are
  // complete; growing them later could leave it dangling.
  const GFXFont font{strip.data(), 96 * 8, 16, glyphs.data(), map.c_str(), 0};
  const auto text = text_lines(1024, 128);

  uint32_t* d = dst.data();
  const uint32_t *s = a.data(), *t = b.data();
  // The lambdas capture main's locals by reference. Many families write to the same `d`, so
  // reordering or inserting one changes the pixels that later ones start from.
  const std::vector<Work> works = {
      {"AddBMP", "pixel", kN, [&] { GFXAddBMP(d, s, kN); }},
      {"SubBMP", "pixel", kN, [&] { GFXSubBMP(d, s, kN); }},
      {"XSubBMP", "pixel", kN, [&] { GFXXSubBMP(d, s, kN); }},
      {"AddBMPScaling", "pixel", kN, [&] { GFXAddBMPScaling(d, s, 0x40404040, kN); }},
      {"Blacken", "pixel", kN, [&] { GFXBlacken(d, s, 0x80C0E0FF, kN); }},
      {"Whiten", "pixel", kN, [&] { GFXWhiten(d, s, 0x80C0E0FF, kN); }},
      {"Overlay", "pixel", kN, [&] { GFXOverlay(d, s, kN); }},
      {"BlendBMP", "pixel", kN, [&] { GFXBlendBMP(d, s, t, 0x80808080, 0x7F7F7F7F, kN); }},
      {"AddValue", "pixel", kN, [&] { GFXAddValue(d, d, 0x01010101, kW, kW, kH); }},
      {"AddsValue", "pixel", kN, [&] { GFXAddsValue(d, d, 0x01010101, 0x00F0F0F0, kW, kW, kH); }},
      {"SubValue", "pixel", kN, [&] { GFXSubValue(d, d, 0x01010101, kW, kW, kH); }},
      {"Fill", "pixel", kN, [&] { GFXFill(d, 0x11223344, kN); }},
      {"Pset", "pixel", kN,
       [&] {
         // One call per pixel, so the count includes the call overhead 16384 times.
         for (int i = 0; i < kN; ++i) GFXPset(d + i, 0x01020304, GFXMODE_ADD);
       }},
      {"SIMDBlit", "pixel", kN, [&] { GFXSIMDBlit(d, s, kN); }},
      {"SIMDBlit2", "pixel", long(kW - 8) * kH,
       [&] { GFXSIMDBlit2(d, s, kW - 8, kH, kW * 4, kW * 4); }},
      {"SIMDBlitTable", "pixel", kN, [&] { GFXSIMDBlitTable(d, d, table.data(), kN); }},
      {"Displace", "pixel", kN,
       [&] { GFXDisplace(d, wide.data(), offsets.data(), kW, kH, kW * 4); }},
      {"RGB24", "pixel", kN, [&] { GFXRGB24(rgb.data(), s, 0, kW, kH); }},
      {"DecodeRGB", "pixel", kN,
       [&] {
         for (int i = 0; i < kN; ++i) d[i] = GFXDecodeRGB(d[i]);
       }},
      {"Monotone", "pixel", kN, [&] { GFXMonotone(d, 128, kN); }},
      {"Blur", "pixel", kN, [&] { GFXBlur(d, s, kW, kH); }},
      {"AddNoise", "pixel", kN, [&] { GFXAddNoise(d, s, 200, kW, kH); }},
      {"SubNoise", "pixel", kN, [&] { GFXSubNoise(d, s, 200, kW, kH); }},
      {"AddSliceNoise", "pixel", kN, [&] { GFXAddSliceNoise(d, 16, kW, kH); }},
      {"PutMonoBMP", "pixel", kN,
       [&] { GFXPutMonoBMP(d, &maskSize, bits.data(), &maskSize, &maskAt, 0x20304050); }},
      {"AddMonoBMP", "pixel", kN,
       [&] { GFXAddMonoBMP(d, &maskSize, bits.data(), &maskSize, &maskAt, 0x20304050); }},
      {"SubMonoBMP", "pixel", kN,
       [&] { GFXSubMonoBMP(d, &maskSize, bits.data(), &maskSize, &maskAt, 0x20304050); }},
      {"FillRect", "pixel", long(kSide) * 16,
       [&] {
         // The corners are inclusive: 1024 columns by rows 0 to 15.
         const GFXRect r{0, 0, kSide - 1, 15};
         GFXFillRect(&surface, &r);
       }},
      {"DrawHorizontalLine", "pixel", 1000L * 16,
       [&] {
         for (int i = 0; i < 16; ++i) {
           // Columns 3 to 1002 inclusive make 1000 pixels, on row i.
           const GFXRect r{3, 0, 1002, i};
           GFXDrawHorizontalLine(&surface, &r);
         }
       }},
      {"DrawVerticalLine", "pixel", 1000L * 16,
       [&] {
         for (int i = 0; i < 16; ++i) {
           // Column i, rows 3 to 1002 inclusive.
           const GFXRect r{i, 3, 0, 1002};
           GFXDrawVerticalLine(&surface, &r);
         }
       }},
      {"DrawLine", "line", long(segs.size()),
       [&] {
         for (const auto& [p, q] : segs) GFXDrawLine(&surface, &p, &q);
       }},
      {"DrawAALine", "line", long(segs.size()),
       [&] {
         for (const auto& [p, q] : segs) GFXDrawAALine(&surface, &p, &q);
       }},
      {"DrawLineBlend", "line", long(segs.size()),
       [&] {
         for (const auto& [p, q] : segs) GFXDrawLineBlend(&surface, &p, &q);
       }},
      {"PutMonoFontChr", "character", 1024,
       [&] {
         for (int k = 0; k < 1024; ++k) {
           // Character 130 falls in the second line at x = 16, y = 1023 - 16 = 1007.
           const GFXPoint at{(k % 128) * 8, kSide - 1 - (k / 128) * 16};
           GFXPutMonoFontChr(page.data(), &pageSize, &font, k % 96, &at, 0x00405060);
         }
       }},
      {"DrawString", "character", 1024,
       [&] {
         for (size_t i = 0; i < text.size(); ++i) {
           const GFXPoint at{0, kSide - 1 - int(i) * 16};
           GFXDrawString(page.data(), &pageSize, &font, text[i].c_str(), &at, 0x00405060, 0);
         }
       }},
  };
  for (const Work& w : works) count(w);
  return 0;
}
