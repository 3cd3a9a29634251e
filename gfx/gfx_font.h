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
 *   (Latin-1), looked up in the face's Unicode character map. A face with
 *   no Unicode map (many BDF and PCF fonts are in ISO 8859-2, KOI8-R and
 *   other 8-bit encodings) is read through the map that gives the most of
 *   the characters asked for, and only where its codes are known to be the
 *   Latin-1 ones: every byte in an ISO 8859-1 map; the printable ASCII
 *   characters 32..126 in a map of another ISO 8859 part, KOI8-R, KOI8-U,
 *   KOI8-RU, Windows 1250..1258, PT154 or ISO 646 IRV (a BDF or PCF file
 *   names its character set) or in an Apple Roman map. Other characters
 *   are left out.
 * - The map keeps the order of `chars`; a character that occurs again and
 *   the byte 0 (it ends the map) are left out, as is a character the face
 *   has no glyph for or whose glyph FreeType cannot load or render; the
 *   rest of the font is built, and GFXDrawString skips the characters left
 *   out without moving the pen. gfxfont_left_out counts them.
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
  /* A null path or out, a pixel size <= 0, a count < 0. */
  GFXFONT_BAD_ARGUMENT = 1,
  /* The file cannot be opened: it does not exist, no permission, ... (the
     message gives the system's reason). */
  GFXFONT_NO_FILE = 2,
  /* FreeType cannot read the file as a face. */
  GFXFONT_BAD_FACE = 3,
  /* The face cannot be rendered at that pixel size: no strike of that
     size, a strike in grey levels, beyond what FreeType scales to. */
  GFXFONT_BAD_SIZE = 4,
  /* The glyphs do not fit the strip (its width limit). */
  GFXFONT_TOO_WIDE = 5,
  GFXFONT_NO_MEMORY = 6,
  /* The path is not a regular file: a directory, FIFO, device or socket.
     It is not read, so a FIFO never blocks the call. */
  GFXFONT_NOT_REGULAR = 7,
  /* The face has no character map that gives any of the characters asked
     for: no Unicode map, and none other known to give them. */
  GFXFONT_NO_CHARMAP = 8,
  /* The face's map gives none of the characters asked for: it has no glyph
     for any of them, or none of their glyphs could be loaded and rendered. */
  GFXFONT_NO_GLYPHS = 9
} GFXFontStatus;

typedef struct GFXLoadedFont GFXLoadedFont; /* opaque; owns all the memory it built */

/* Renders the face in `path` monochrome at `pixelSize` pixels and builds a
   GFXFont for the `count` 8-bit characters in `chars` (NULL: Latin-1, the
   printable characters 32..126 and 160..255). On failure *out is NULL, the
   status says why and, when `message` is not NULL, a one-line message goes
   into message[0..messageSize-1]. Never a half-built font.
   On success, when characters were left out (see the notes at the top),
   the message says how many and names the first with the reason; with
   none left out it is empty (message[0] = '\0' when messageSize > 0).
   With no characters asked for (count 0, or only the byte 0) the font is
   empty. When some were asked for and none is in the font, the load fails:
   GFXFONT_NO_CHARMAP when no map of the face gives any of them,
   GFXFONT_NO_GLYPHS when the map gives none of them a glyph it can render.
   `path` must name a regular file; anything else is GFXFONT_NOT_REGULAR and
   is not read. A bitmap face needs a strike of exactly `pixelSize` pixels.
   The strip is too wide when a glyph would start past column 65535
   (GFXGlyph keeps 16-bit offsets) or the strip would hold more than
   2^31 - 1 bits. */
GFXFONT_API GFXFontStatus gfxfont_load(const char* path, int32_t pixelSize,
                                       const unsigned char* chars, int32_t count,
                                       GFXLoadedFont** out, char* message, size_t messageSize);

/* The record to hand to GFXDrawString / GFXPutMonoFontChr etc.; valid until gfxfont_free. */
GFXFONT_API const GFXFont* gfxfont_record(const GFXLoadedFont* font);

/* How many of the characters asked for are not in the font: the face has
   no glyph for them (or its map is not known to give them), or FreeType
   could not load or render their glyph. A character asked for more than
   once counts once; the byte 0 does not count. 0 for NULL. */
GFXFONT_API int32_t gfxfont_left_out(const GFXLoadedFont* font);

/* Frees everything gfxfont_load built; NULL is allowed. */
GFXFONT_API void gfxfont_free(GFXLoadedFont* font);

#ifdef __cplusplus
}
#endif

#endif /* GFX_GFX_FONT_H */
