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

// Index of the first occurrence of c in the map, or -1.
int32_t glyph_of(const char* charMap, char c) {
  for (int32_t j = 0; charMap[j] != '\0'; ++j)
    if (charMap[j] == c) return j;
  return -1;
}

template <Effect E>
void draw_string(uint32_t* pixels, const GFXSize& target, const GFXFont& font, const char* text,
                 const GFXPoint& position, uint32_t color) {
  // Every glyph of the string shares its rows.
  const gfx::mono::RowRange rows(target, position.y, font.height);
  int32_t pen = position.x;
  for (const char* c = text; *c != '\0'; ++c) {
    const int32_t j = glyph_of(font.charMap, *c);
    if (j < 0) continue;  // not in the map: skipped, the pen stays
    draw_glyph<E>(pixels, target, font, j, pen, rows, color);
    pen = gfx::add32(pen, gfx::add32(font.glyphs[j].width, font.spacing));
  }
}

}  // namespace

extern "C" {

GFX_API void GFXPutMonoFontChr(uint32_t* pixels, const GFXSize* targetSize, const GFXFont* font,
                               int32_t glyphIndex, const GFXPoint* position, uint32_t color) {
  GFX_CHECK(glyph_index("GFXPutMonoFontChr", *font, glyphIndex));
  draw_glyph<Effect::Put>(pixels, *targetSize, *font, glyphIndex, *position, color);
}

GFX_API void GFXAddMonoFontChr(uint32_t* pixels, const GFXSize* targetSize, const GFXFont* font,
                               int32_t glyphIndex, const GFXPoint* position, uint32_t color) {
  GFX_CHECK(glyph_index("GFXAddMonoFontChr", *font, glyphIndex));
  draw_glyph<Effect::Add>(pixels, *targetSize, *font, glyphIndex, *position, color);
}

GFX_API void GFXSubMonoFontChr(uint32_t* pixels, const GFXSize* targetSize, const GFXFont* font,
                               int32_t glyphIndex, const GFXPoint* position, uint32_t color) {
  GFX_CHECK(glyph_index("GFXSubMonoFontChr", *font, glyphIndex));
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
