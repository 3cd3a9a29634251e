/* SPDX-License-Identifier: MIT */
/*
 * gfx_font: bitmap fonts for gfx, built from font files through FreeType.
 *
 * A companion library of its own (libgfx_font); libgfx does not depend on it.
 * It opens any face FreeType reads (TrueType, OpenType, BDF, PCF), renders it
 * monochrome at one pixel size and builds a GFXFont for GFXDrawString and
 * the single-glyph calls.
 *
 * The font it builds:
 * - Characters are 8-bit: byte b stands for the Unicode code point U+00bb
 *   (Latin-1), looked up in the face's Unicode character map. The map keeps
 *   the order of `chars`; a character that occurs again, the byte 0 (it ends
 *   the map) and a character the face has no glyph for are left out, so
 *   GFXDrawString skips them without moving the pen.
 * - Every glyph cell is `height` = ascent + descent rows: the face's ascender
 *   rounded up to whole pixels above the baseline and its descender rounded
 *   down below it, at that size. For a bitmap face they are the strike's.
 * - Rows count from the bottom, as gfx draws them: strip row 0 is the
 *   lowest row of the cell, the baseline lies on top of strip row `descent`
 *   and the top row of the cell is strip row height - 1. Drawn at (x, y),
 *   the baseline of the text is picture row y - descent (rows counted from
 *   the top of a bottom-up picture), and y is the bottom edge of the cell.
 * - A glyph is as wide as its advance, rounded to whole pixels; its bitmap
 *   sits at its left bearing from the pen and its top bearing above the
 *   baseline. Ink that falls outside the cell (above the ascender, below the
 *   descender, left of the pen or past the advance) is cut off.
 * - Glyphs lie side by side in one strip in map order; spacing is 0.
 *
 * Every call is safe from several threads at once: each load uses a FreeType
 * instance of its own, and a built font is only read.
 *
 * The header is valid C99 and C++.
 */
#ifndef GFX_GFX_FONT_H
#define GFX_GFX_FONT_H

#include <stddef.h>
#include <stdint.h>

#include "gfx/gfx.h"

#if defined(GFXFONT_BUILDING_LIBRARY) && defined(__GNUC__) && !defined(_WIN32)
#define GFXFONT_API __attribute__((visibility("default")))
#else
#define GFXFONT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum GFXFontStatus {
  GFXFONT_OK = 0,
  GFXFONT_BAD_ARGUMENT, /* null path/out, pixel size <= 0, count < 0 */
  GFXFONT_NO_FILE,      /* the file cannot be opened */
  GFXFONT_BAD_FACE,     /* FreeType cannot read it as a face */
  GFXFONT_BAD_SIZE,     /* the face cannot be rendered at that pixel size */
  GFXFONT_TOO_WIDE,     /* the glyphs do not fit the strip (its width limit) */
  GFXFONT_NO_MEMORY
} GFXFontStatus;

typedef struct GFXLoadedFont GFXLoadedFont; /* opaque; owns all the memory it built */

/* Renders the face in `path` monochrome at `pixelSize` pixels and builds a
   GFXFont for the `count` 8-bit characters in `chars` (NULL: Latin-1, the
   printable characters 32..126 and 160..255). On failure *out is NULL, the
   status says why and, when `message` is not NULL, a one-line message goes
   into message[0..messageSize-1]. Never a half-built font.
   A bitmap face needs a strike of exactly `pixelSize` pixels. The strip is
   too wide when a glyph would start past column 65535 (GFXGlyph keeps 16-bit
   offsets) or the strip would hold more than 2^31 - 1 bits. */
GFXFONT_API GFXFontStatus gfxfont_load(const char* path, int32_t pixelSize,
                                       const unsigned char* chars, int32_t count,
                                       GFXLoadedFont** out, char* message, size_t messageSize);

/* The record to hand to GFXDrawString / GFXPutMonoFontChr etc.; valid until gfxfont_free. */
GFXFONT_API const GFXFont* gfxfont_record(const GFXLoadedFont* font);

/* Frees everything gfxfont_load built; NULL is allowed. */
GFXFONT_API void gfxfont_free(GFXLoadedFont* font);

#ifdef __cplusplus
}
#endif

#endif /* GFX_GFX_FONT_H */
