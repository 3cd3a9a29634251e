// Bitmap fonts: glyphs side by side in one strip, drawn by number or through
// the font's character map.
#include "gfx/frame/checked.h"
#include "gfx/gfx.h"
#include "gfx/mono/placement.h"

namespace {

using gfx::mono::Effect;

void draw_glyph(uint32_t* pixels, const GFXSize& target, const GFXFont& font, int32_t glyphIndex,
                const GFXPoint& position, uint32_t color, Effect effect) {
  const GFXGlyph& g = font.glyphs[glyphIndex];
  const int64_t offset = g.offset, stripWidth = font.stripWidth;
  gfx::mono::place_rows(
      pixels, target, position, font.height, g.width, font.bits,
      [=](int64_t r) { return uint64_t(offset + r * stripWidth); }, effect, color);
}

// Index of the first occurrence of c in the map, or -1.
int32_t glyph_of(const char* charMap, char c) {
  for (int32_t j = 0; charMap[j] != '\0'; ++j)
    if (charMap[j] == c) return j;
  return -1;
}

}  // namespace

extern "C" {

GFX_API void GFXPutMonoFontChr(uint32_t* pixels, const GFXSize* targetSize, const GFXFont* font,
                               int32_t glyphIndex, const GFXPoint* position, uint32_t color) {
  GFX_CHECK(glyph_index("GFXPutMonoFontChr", *font, glyphIndex));
  draw_glyph(pixels, *targetSize, *font, glyphIndex, *position, color, Effect::Put);
}

GFX_API void GFXAddMonoFontChr(uint32_t* pixels, const GFXSize* targetSize, const GFXFont* font,
                               int32_t glyphIndex, const GFXPoint* position, uint32_t color) {
  GFX_CHECK(glyph_index("GFXAddMonoFontChr", *font, glyphIndex));
  draw_glyph(pixels, *targetSize, *font, glyphIndex, *position, color, Effect::Add);
}

GFX_API void GFXSubMonoFontChr(uint32_t* pixels, const GFXSize* targetSize, const GFXFont* font,
                               int32_t glyphIndex, const GFXPoint* position, uint32_t color) {
  GFX_CHECK(glyph_index("GFXSubMonoFontChr", *font, glyphIndex));
  draw_glyph(pixels, *targetSize, *font, glyphIndex, *position, color, Effect::Sub);
}

GFX_API void GFXDrawString(uint32_t* pixels, const GFXSize* targetSize, const GFXFont* font,
                           const char* text, const GFXPoint* position, uint32_t color,
                           int32_t drawType) {
  // An empty string returns before anything else is looked at, so the other
  // arguments may be null.
  if (*text == '\0') return;
  // Any other draw type draws nothing, and the pen is never reported.
  if (drawType != GFXMODE_FILL && drawType != GFXMODE_ADD && drawType != GFXMODE_SUB) return;
  const Effect effect = drawType == GFXMODE_FILL  ? Effect::Put
                        : drawType == GFXMODE_ADD ? Effect::Add
                                                  : Effect::Sub;
  GFXPoint pen = *position;
  for (const char* c = text; *c != '\0'; ++c) {
    const int32_t j = glyph_of(font->charMap, *c);
    if (j < 0) continue;  // not in the map: skipped, the pen stays
    draw_glyph(pixels, *targetSize, *font, j, pen, color, effect);
    pen.x = gfx::add32(pen.x, gfx::add32(font->glyphs[j].width, font->spacing));
  }
}

}  // extern "C"
