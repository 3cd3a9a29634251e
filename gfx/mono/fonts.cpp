// SPDX-License-Identifier: MIT
// Bitmap fonts: glyphs side by side in one strip, drawn by number or through
// the font's character map.
#include "gfx/frame/checked.h"
#include "gfx/gfx.h"
#include "gfx/mono/placement.h"

namespace {

using gfx::mono::Effect;

template <Effect E>
void draw_glyph(uint32_t* pixels, const GFXSize& target, const GFXFont& font, int32_t glyphIndex,
                int32_t x, const gfx::mono::RowRange& rows, uint32_t color) {
  const GFXGlyph& g = font.glyphs[glyphIndex];
  const int64_t offset = g.offset, stripWidth = font.stripWidth;
  gfx::mono::place_rows<E>(
      pixels, target, x, rows, g.width, font.bits,
      [=](int64_t r) { return uint64_t(offset + r * stripWidth); }, color);
}

template <Effect E>
void draw_glyph(uint32_t* pixels, const GFXSize& target, const GFXFont& font, int32_t glyphIndex,
                const GFXPoint& position, uint32_t color) {
  if (font.height <= 0) return;
  draw_glyph<E>(pixels, target, font, glyphIndex, position.x,
                gfx::mono::RowRange(target, position.y, font.height), color);
}

// A string is drawn in runs of up to kRun characters: the pen goes over the
// run first, then the run's glyphs are drawn one row at a time, every
// glyph's row before the next row, so the stores go along memory rows. All
// glyphs of a string have one effect and one colour, and applying the
// effect to a pixel once per glyph that covers it gives the same value in
// any order, so this is the result of drawing glyph after glyph.
template <Effect E>
void draw_string(uint32_t* pixels, const GFXSize& target, const GFXFont& font, const char* text,
                 const GFXPoint& position, uint32_t color) {
  const gfx::mono::RowRange rows(target, position.y, font.height);
  if (rows.empty()) return;  // no glyph draws a pixel, and the pen is not reported
  // Each character is found by a scan of the map from its first character:
  // in lanes over the first `counted` characters, counted once, and one by
  // one past them when the map is longer.
  constexpr size_t kCounted = size_t{1} << 16;
  size_t counted = 0;
  while (counted < kCounted && font.charMap[counted] != '\0') ++counted;
  const auto glyph_of = [&](char c) {
    int64_t j = gfx::simd::first_byte(font.charMap, counted, c);
    for (size_t k = counted; j < 0 && font.charMap[k] != '\0'; ++k)
      if (font.charMap[k] == c) j = int64_t(k);
    return int32_t(j);
  };
  const int64_t W = target.width, stripWidth = font.stripWidth;
  const auto op = gfx::mono::effect_op<E>(color);
  struct Placed {
    gfx::mono::Columns cols;
    uint64_t bit;  // strip bit of row 0, run pixel j0
  };
  constexpr int kRun = 64;
  Placed run[kRun];
  int32_t pen = position.x;
  for (const char* c = text; *c != '\0';) {
    int count = 0;
    for (; *c != '\0' && count < kRun; ++c) {
      const int32_t j = glyph_of(*c);
      if (j < 0) continue;  // not in the map: skipped, the pen stays
      const GFXGlyph& g = font.glyphs[j];
      const gfx::mono::Columns cols(W, pen, g.width);
      if (!cols.empty()) run[count++] = {cols, uint64_t(g.offset + cols.j0)};
      pen = gfx::add32(pen, gfx::add32(g.width, font.spacing));
    }
    for (int64_t r = rows.r0; r < rows.r1; ++r) {
      uint32_t* const row = pixels + (rows.first + r) * W;
      const uint64_t down = uint64_t(r * stripWidth);
      for (int k = 0; k < count; ++k)
        gfx::mono::place_row<E>(row + run[k].cols.column, run[k].cols, font.bits, run[k].bit + down,
                                op, color);
    }
  }
}

}  // namespace

extern "C" {

GFX_API void GFXPutMonoFontChr(uint32_t* pixels, const GFXSize* targetSize, const GFXFont* font,
                               int32_t glyphIndex, const GFXPoint* position, uint32_t color) {
  GFX_CHECK(glyph_index("GFXPutMonoFontChr", glyphIndex));
  draw_glyph<Effect::Put>(pixels, *targetSize, *font, glyphIndex, *position, color);
}

GFX_API void GFXAddMonoFontChr(uint32_t* pixels, const GFXSize* targetSize, const GFXFont* font,
                               int32_t glyphIndex, const GFXPoint* position, uint32_t color) {
  GFX_CHECK(glyph_index("GFXAddMonoFontChr", glyphIndex));
  draw_glyph<Effect::Add>(pixels, *targetSize, *font, glyphIndex, *position, color);
}

GFX_API void GFXSubMonoFontChr(uint32_t* pixels, const GFXSize* targetSize, const GFXFont* font,
                               int32_t glyphIndex, const GFXPoint* position, uint32_t color) {
  GFX_CHECK(glyph_index("GFXSubMonoFontChr", glyphIndex));
  draw_glyph<Effect::Sub>(pixels, *targetSize, *font, glyphIndex, *position, color);
}

GFX_API void GFXDrawString(uint32_t* pixels, const GFXSize* targetSize, const GFXFont* font,
                           const char* text, const GFXPoint* position, uint32_t color,
                           int32_t drawType) {
  // An empty string returns before anything else is looked at, so the other
  // arguments may be null.
  if (*text == '\0') return;
  // Any other draw type draws nothing, and the pen is never reported.
  if (drawType != GFXMODE_FILL && drawType != GFXMODE_ADD && drawType != GFXMODE_SUB) return;
  switch (drawType) {
    case GFXMODE_FILL:
      draw_string<Effect::Put>(pixels, *targetSize, *font, text, *position, color);
      break;
    case GFXMODE_ADD:
      draw_string<Effect::Add>(pixels, *targetSize, *font, text, *position, color);
      break;
    default: draw_string<Effect::Sub>(pixels, *targetSize, *font, text, *position, color); break;
  }
}

}  // extern "C"
