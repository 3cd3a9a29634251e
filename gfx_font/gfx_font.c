/* SPDX-License-Identifier: MIT */
/*
 * Builds a GFXFont from a font file: FreeType renders each glyph
 * monochrome, and its bitmap is copied into one bit strip, rows counted
 * from the bottom of the cell (see gfx/gfx_font.h for the layout).
 *
 * The load runs in two passes over the characters: the first finds the
 * glyphs and their advances, so that the strip's size is known and checked
 * against its limits before anything is rendered or allocated; the second
 * renders each glyph into the strip.
 */
#include "gfx/gfx_font.h"

#include <errno.h>
#include <ft2build.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include FT_FREETYPE_H

struct GFXLoadedFont {
  GFXFont record;
  uint32_t* bits;
  GFXGlyph* glyphs;
  char* charMap;
};

/* FreeType's own table of error messages, as its documentation suggests. */
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST \
  { 0, NULL }             \
  }
static const struct {
  int code;
  const char* text;
} freetype_errors[] =
#include FT_ERRORS_H
    ;

static const char* freetype_error(FT_Error error) {
  size_t i;
  for (i = 0; freetype_errors[i].text != NULL; ++i)
    if (freetype_errors[i].code == error) return freetype_errors[i].text;
  return "unknown FreeType error";
}

static GFXFontStatus fail(GFXFontStatus status, char* message, size_t messageSize,
                          const char* format, ...) {
  if (message != NULL && messageSize > 0) {
    va_list args;
    va_start(args, format);
    vsnprintf(message, messageSize, format, args);
    va_end(args);
  }
  return status;
}

/* The load flags of both passes: hinted for monochrome output, rendered in
   the second pass. Bitmap faces give their strike's bitmaps as they are. */
#define GFXFONT_LOAD_FLAGS (FT_LOAD_TARGET_MONO)

/* Chooses the size: a scalable face is scaled to pixelSize; a bitmap face
   takes the strike of exactly that many pixels. */
static GFXFontStatus choose_size(FT_Face face, const char* path, int32_t pixelSize, char* message,
                                 size_t messageSize) {
  if (FT_IS_SCALABLE(face)) {
    FT_Error error;
    if (pixelSize > 0xFFFF)
      return fail(GFXFONT_BAD_SIZE, message, messageSize,
                  "'%s' cannot be scaled to %d pixels: FreeType stops at 65535", path,
                  (int)pixelSize);
    error = FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixelSize);
    if (error != 0)
      return fail(GFXFONT_BAD_SIZE, message, messageSize, "'%s' cannot be set to %d pixels: %s",
                  path, (int)pixelSize, freetype_error(error));
    return GFXFONT_OK;
  }
  if (FT_HAS_FIXED_SIZES(face)) {
    char sizes[128] = "";
    size_t used = 0;
    FT_Int i;
    for (i = 0; i < face->num_fixed_sizes; ++i) {
      const FT_Bitmap_Size* strike = &face->available_sizes[i];
      const long ppem = (long)((strike->y_ppem + 32) >> 6);
      if (ppem == pixelSize) {
        const FT_Error error = FT_Select_Size(face, i);
        if (error != 0)
          return fail(GFXFONT_BAD_SIZE, message, messageSize,
                      "'%s' cannot select its %d-pixel strike: %s", path, (int)pixelSize,
                      freetype_error(error));
        return GFXFONT_OK;
      }
      if (used < sizeof sizes) {
        const int n = snprintf(sizes + used, sizeof sizes - used, "%s%ld", i > 0 ? ", " : "", ppem);
        if (n > 0) used += (size_t)n;
      }
    }
    return fail(GFXFONT_BAD_SIZE, message, messageSize,
                "'%s' is a bitmap font with no %d-pixel strike (it has %s)", path, (int)pixelSize,
                sizes);
  }
  return fail(GFXFONT_BAD_SIZE, message, messageSize,
              "'%s' is neither scalable nor has a bitmap strike", path);
}

/* Copies the rendered bitmap of the glyph in `slot` into the strip at
   column `offset`, `width` columns wide, baseline on top of strip row
   `descent`; whatever falls outside the cell is cut off. */
static void place_bitmap(uint32_t* bits, int64_t stripWidth, int32_t height, int32_t descent,
                         int64_t offset, int32_t width, const FT_GlyphSlot slot) {
  const FT_Bitmap* bitmap = &slot->bitmap;
  const unsigned char* top = bitmap->buffer;
  unsigned int i;
  if (bitmap->rows == 0) return;
  if (bitmap->pitch < 0) top -= (ptrdiff_t)bitmap->pitch * (ptrdiff_t)(bitmap->rows - 1);
  for (i = 0; i < bitmap->rows; ++i) {
    /* Bitmap row i is the pixel row bitmap_top - 1 - i above the baseline. */
    const int64_t r = (int64_t)slot->bitmap_top - 1 - (int64_t)i + descent;
    const unsigned char* row = top + (ptrdiff_t)bitmap->pitch * (ptrdiff_t)i;
    unsigned int c;
    if (r < 0 || r >= height) continue;
    for (c = 0; c < bitmap->width; ++c) {
      const int64_t k = (int64_t)slot->bitmap_left + (int64_t)c;
      int64_t bit;
      if (k < 0 || k >= width) continue;
      if (((row[c >> 3] >> (7 - (c & 7))) & 1) == 0) continue;
      bit = offset + r * stripWidth + k;
      bits[bit >> 5] |= (uint32_t)1 << (bit & 31);
    }
  }
}

/* The default set: the printable characters of Latin-1. */
static int32_t latin1(unsigned char* chars) {
  int32_t n = 0;
  int c;
  for (c = 32; c <= 126; ++c) chars[n++] = (unsigned char)c;
  for (c = 160; c <= 255; ++c) chars[n++] = (unsigned char)c;
  return n;
}

typedef struct Entry {
  unsigned char character;
  FT_UInt glyph;
  int32_t width;
} Entry;

static GFXFontStatus build(FT_Face face, const char* path, int32_t pixelSize,
                           const unsigned char* chars, int32_t count, GFXLoadedFont** out,
                           char* message, size_t messageSize) {
  Entry entries[256];
  int seen[256] = {0};
  int32_t n = 0, ascent, descent, height, i;
  int64_t stripWidth = 0, offset;
  size_t words;
  GFXLoadedFont* font;
  GFXFontStatus status;
  FT_Error error;

  error = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  if (error != 0)
    return fail(GFXFONT_BAD_FACE, message, messageSize, "'%s' has no Unicode character map: %s",
                path, freetype_error(error));
  status = choose_size(face, path, pixelSize, message, messageSize);
  if (status != GFXFONT_OK) return status;

  ascent = (int32_t)((face->size->metrics.ascender + 63) >> 6);
  descent = (int32_t)((-face->size->metrics.descender + 63) >> 6);
  height = ascent + descent;
  if (height <= 0)
    return fail(GFXFONT_BAD_SIZE, message, messageSize,
                "'%s' has no line height at %d pixels (ascender %d, descender %d)", path,
                (int)pixelSize, (int)ascent, (int)-descent);

  /* First pass: the glyphs and their advances. */
  for (i = 0; i < count; ++i) {
    const unsigned char c = chars[i];
    FT_UInt glyph;
    if (c == 0 || seen[c]) continue;
    seen[c] = 1;
    glyph = FT_Get_Char_Index(face, c);
    if (glyph == 0) continue;
    error = FT_Load_Glyph(face, glyph, GFXFONT_LOAD_FLAGS);
    if (error != 0)
      return fail(GFXFONT_BAD_SIZE, message, messageSize,
                  "'%s' cannot load the glyph of U+%04X at %d pixels: %s", path, (unsigned)c,
                  (int)pixelSize, freetype_error(error));
    entries[n].character = c;
    entries[n].glyph = glyph;
    entries[n].width = (int32_t)((face->glyph->advance.x + 32) >> 6);
    if (entries[n].width < 0) entries[n].width = 0;
    if (entries[n].width > 0xFFFF)
      return fail(GFXFONT_TOO_WIDE, message, messageSize,
                  "'%s' at %d pixels: U+%04X advances %d pixels, a glyph is at most 65535 wide",
                  path, (int)pixelSize, (unsigned)c, (int)entries[n].width);
    if (entries[n].width > 0 && stripWidth > 0xFFFF)
      return fail(GFXFONT_TOO_WIDE, message, messageSize,
                  "'%s' at %d pixels: U+%04X would start at strip column %lld, glyphs must start "
                  "at or before column 65535; use fewer characters or a smaller size",
                  path, (int)pixelSize, (unsigned)c, (long long)stripWidth);
    stripWidth += entries[n].width;
    ++n;
  }
  if (stripWidth * height > INT32_MAX)
    return fail(GFXFONT_TOO_WIDE, message, messageSize,
                "'%s' at %d pixels: a strip of %lld x %d bits is more than 2^31 - 1 bits", path,
                (int)pixelSize, (long long)stripWidth, (int)height);

  words = (size_t)((stripWidth * height + 31) / 32);
  font = (GFXLoadedFont*)calloc(1, sizeof *font);
  if (font == NULL) return fail(GFXFONT_NO_MEMORY, message, messageSize, "out of memory");
  font->bits = (uint32_t*)calloc(words > 0 ? words : 1, sizeof *font->bits);
  font->glyphs = (GFXGlyph*)calloc(n > 0 ? (size_t)n : 1, sizeof *font->glyphs);
  font->charMap = (char*)calloc((size_t)n + 1, 1);
  if (font->bits == NULL || font->glyphs == NULL || font->charMap == NULL) {
    gfxfont_free(font);
    return fail(GFXFONT_NO_MEMORY, message, messageSize,
                "out of memory for a strip of %lld x %d bits", (long long)stripWidth, (int)height);
  }

  /* Second pass: render each glyph into its columns. */
  offset = 0;
  for (i = 0; i < n; ++i) {
    const Entry* e = &entries[i];
    const FT_GlyphSlot slot = face->glyph;
    error = FT_Load_Glyph(face, e->glyph, GFXFONT_LOAD_FLAGS | FT_LOAD_RENDER);
    if (error == 0 && slot->format != FT_GLYPH_FORMAT_BITMAP)
      error = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO);
    if (error != 0) {
      gfxfont_free(font);
      return fail(GFXFONT_BAD_SIZE, message, messageSize,
                  "'%s' cannot render U+%04X at %d pixels: %s", path, (unsigned)e->character,
                  (int)pixelSize, freetype_error(error));
    }
    if (slot->bitmap.rows > 0 && slot->bitmap.width > 0 &&
        slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
      gfxfont_free(font);
      return fail(GFXFONT_BAD_SIZE, message, messageSize,
                  "'%s' renders U+%04X at %d pixels in grey levels, not monochrome", path,
                  (unsigned)e->character, (int)pixelSize);
    }
    place_bitmap(font->bits, stripWidth, height, descent, offset, e->width, slot);
    font->glyphs[i].offset = (uint16_t)(e->width > 0 ? offset : 0);
    font->glyphs[i].width = (uint16_t)e->width;
    font->charMap[i] = (char)e->character;
    offset += e->width;
  }

  font->record.bits = font->bits;
  font->record.stripWidth = (int32_t)stripWidth;
  font->record.height = height;
  font->record.glyphs = font->glyphs;
  font->record.charMap = font->charMap;
  font->record.spacing = 0;
  *out = font;
  return GFXFONT_OK;
}

GFXFontStatus gfxfont_load(const char* path, int32_t pixelSize, const unsigned char* chars,
                           int32_t count, GFXLoadedFont** out, char* message, size_t messageSize) {
  unsigned char defaults[256];
  FT_Library library;
  FT_Face face;
  FT_Error error;
  FILE* file;
  GFXFontStatus status;

  if (message != NULL && messageSize > 0) message[0] = '\0';
  if (out != NULL) *out = NULL;
  if (path == NULL || out == NULL || pixelSize <= 0 || count < 0)
    return fail(GFXFONT_BAD_ARGUMENT, message, messageSize, "bad argument: %s",
                path == NULL     ? "no path"
                : out == NULL    ? "no place for the font"
                : pixelSize <= 0 ? "the pixel size must be at least 1"
                                 : "the count is negative");
  if (chars == NULL) {
    count = latin1(defaults);
    chars = defaults;
  }

  /* FreeType says little more than "cannot open resource"; the system says why. */
  file = fopen(path, "rb");
  if (file == NULL)
    return fail(GFXFONT_NO_FILE, message, messageSize, "cannot open '%s': %s", path,
                strerror(errno));
  fclose(file);

  error = FT_Init_FreeType(&library);
  if (error != 0)
    return fail(error == FT_Err_Out_Of_Memory ? GFXFONT_NO_MEMORY : GFXFONT_BAD_FACE, message,
                messageSize, "FreeType does not start: %s", freetype_error(error));
  error = FT_New_Face(library, path, 0, &face);
  if (error != 0) {
    FT_Done_FreeType(library);
    return fail(error == FT_Err_Out_Of_Memory ? GFXFONT_NO_MEMORY : GFXFONT_BAD_FACE, message,
                messageSize, "'%s' is not a font FreeType can read: %s", path,
                freetype_error(error));
  }
  status = build(face, path, pixelSize, chars, count, out, message, messageSize);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return status;
}

const GFXFont* gfxfont_record(const GFXLoadedFont* font) {
  return font != NULL ? &font->record : NULL;
}

void gfxfont_free(GFXLoadedFont* font) {
  if (font == NULL) return;
  free(font->bits);
  free(font->glyphs);
  free(font->charMap);
  free(font);
}
