/* SPDX-License-Identifier: MIT */
/*
 * gfx: a small software raster library for 32-bit pixel buffers.
 * docs/API.md is the full reference: arguments, units, paths, MMX state.
 *
 * Every function works in place on buffers the caller owns. A pixel is four
 * bytes in memory order; bytes 0 to 2 are colour channels, byte 3 is the
 * fourth byte. A colour value is a 32-bit integer whose byte k meets pixel
 * byte k (the pixel read as a little-endian integer).
 *
 * Most operations have a plain path and a wide path, chosen by the switches
 * GFXEnableMMX and GFXEnableSSE. Where the two give different results (which
 * pixels of a span they reach, what they do with byte 3) both results are
 * part of the interface and are documented at each function.
 *
 * Only the masks and glyphs clip: their pixels outside the target are left
 * alone (see their section). Every other function trusts its caller and
 * neither validates nor clips: sizes, counts and coordinates are the
 * caller's promise. A build with GFX_CHECKED checks the promises it can see.
 *
 * The header is valid C99 and C++.
 */
#ifndef GFX_GFX_H
#define GFX_GFX_H

#include <stdint.h>

/* This header's version; the build takes the library's version from here. */
#define GFX_VERSION_MAJOR 1
#define GFX_VERSION_MINOR 2
#define GFX_VERSION_PATCH 0

#if defined(GFX_BUILDING_LIBRARY) && defined(__GNUC__) && !defined(_WIN32)
#define GFX_API __attribute__((visibility("default")))
#else
#define GFX_API /* on Windows the module definition file names the exports */
#endif

/* Every function uses the C calling convention, whatever a Windows
   compiler's default (MSVC's /Gz, say) would be. */
#if defined(_WIN32) && !defined(_WIN64)
#define GFX_CALL __cdecl
#else
#define GFX_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records ---------------------------------------------------------- */

/*
 * A pixel buffer with its drawing state. On 32-bit x86 the byte offsets are
 * fixed: pixels 0, width 4, height 8, color 28, mode 32, color2 44, alpha 48,
 * pitch 52 (56 bytes in all). On 64-bit targets the pointer widens and the
 * other fields keep their order with natural alignment. The reserved words
 * are never read; a host may keep anything there.
 */
typedef struct GFXSurface {
  uint32_t* pixels; /* first pixel of memory row 0 */
  int32_t width;    /* pixels per row; also the row step, except for GFXDrawLine */
  int32_t height;   /* rows */
  uint32_t reserved0[4];
  uint32_t color; /* drawing colour */
  int32_t mode;   /* draw mode code, GFXMODE_* */
  uint32_t reserved1[2];
  uint32_t color2; /* ceiling of GFXMODE_ADDS */
  int32_t alpha;   /* opacity of GFXDrawLineBlend, 0 to 255 */
  int32_t pitch;   /* bytes from one row to the next, GFXDrawLine only */
} GFXSurface;

typedef struct GFXPoint {
  int32_t x;
  int32_t y;
} GFXPoint;

typedef struct GFXSize {
  int32_t width;
  int32_t height;
} GFXSize;

/* Inclusive bounds: right - left + 1 columns, bottom - top + 1 rows. */
typedef struct GFXRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} GFXRect;

/* One glyph of a bitmap font: its first strip column and its width. */
typedef struct GFXGlyph {
  uint16_t offset;
  uint16_t width;
} GFXGlyph;

/*
 * A bitmap font: every glyph lives in one bit strip of `height` rows of
 * `stripWidth` bits, rows packed back to back, bit 0 of each word first.
 * The character at index k of `charMap` is drawn with glyph k.
 * On 32-bit x86: bits 0, stripWidth 4, height 8, glyphs 12, charMap 16,
 * spacing 20 (24 bytes in all).
 */
typedef struct GFXFont {
  const uint32_t* bits;
  int32_t stripWidth;
  int32_t height;
  const GFXGlyph* glyphs;
  const char* charMap;
  int32_t spacing;
} GFXFont;

/* Draw mode codes. */
#define GFXMODE_FILL 0 /* the pixel becomes the colour */
#define GFXMODE_ADD 1  /* the colour is added with saturation */
#define GFXMODE_SUB 2  /* the colour is subtracted with saturation */
#define GFXMODE_ADDS 3 /* add, then hold each channel at or below color2 */

/*
 * A host window. On Windows it is the window's HWND, on Linux an X11 window
 * id; pointer-sized on both. This and the pointer fields of the records are
 * the only types whose size depends on the platform.
 */
#ifdef _WIN32
typedef void* GFXWindow;
#else
typedef uintptr_t GFXWindow;
#endif

/* ---- Switches and the MMX state ---------------------------------------
 *
 * Only the low 8 bits of each argument count; a switch is set when they are
 * not 0. Wide paths leave the processor's MMX state (shared with the x87
 * registers) released or in use exactly as each function documents; with
 * the lock set, the functions that honour it leave the state in use.
 * Clearing a set lock while the MMX switch is set releases the state once.
 */
GFX_API void GFX_CALL GFXEnableMMX(int32_t enable);
GFX_API void GFX_CALL GFXEnableSSE(int32_t enable);
GFX_API void GFX_CALL GFXLockEMMS(int32_t lock);

/* ---- Aligned blocks ----------------------------------------------------
 *
 * GFXAlloc and GFXFree are safe to call from several threads at once: the
 * registry of blocks takes a short lock (they are rare next to pixel work).
 * GFXFree finds its block through an index, in the same time however many
 * blocks are outstanding.
 */

/* A zero-filled block whose address is a multiple of 16, or 0. */
GFX_API void* GFX_CALL GFXAlloc(int32_t size);
/* 1 when `address` was handed out by GFXAlloc and is now freed, else 0. */
GFX_API int32_t GFX_CALL GFXFree(void* address);

/* ---- Constant-colour spans and pixels ----------------------------------
 *
 * The row operations work on `rows` rows of `count` pixels; row r of each
 * buffer starts r * rowStep pixels after it (rowStep may be 0 or negative).
 * `src` may equal `dst`. They always take their wide path: all four bytes
 * are combined, and the MMX state is released unless locked. rows <= 0 does
 * nothing at all.
 */
GFX_API void GFX_CALL GFXAddValue(uint32_t* dst, const uint32_t* src, uint32_t color,
                                  uint32_t count, int32_t rowStep, int32_t rows);
/* Bytes 0-2: min(p + c, ceiling); byte 3: min(p + c, 255). */
GFX_API void GFX_CALL GFXAddsValue(uint32_t* dst, const uint32_t* src, uint32_t color,
                                   uint32_t ceiling, uint32_t count, int32_t rowStep, int32_t rows);
GFX_API void GFX_CALL GFXSubValue(uint32_t* dst, const uint32_t* src, uint32_t color,
                                  uint32_t count, int32_t rowStep, int32_t rows);
/* Pixels 0 to count - 1 take the colour. The wide path releases the MMX state. */
GFX_API void GFX_CALL GFXFill(uint32_t* dst, uint32_t color, int32_t count);
/* One pixel in GFXMODE_FILL, _ADD or _SUB; the plain add and subtract keep byte 3. */
GFX_API void GFX_CALL GFXPset(uint32_t* pixel, uint32_t color, int32_t mode);

/* ---- Buffer-to-buffer arithmetic ---------------------------------------
 *
 * Two spans of `count` pixels, pixel i with pixel i; dst may equal src.
 * Wide (MMX switch set): add and subtract work on whole groups of four from
 * the start of the span, all four bytes, and leave the last count % 4 pixels
 * alone; the scaling functions work on whole pairs. Plain: add and subtract
 * reach every pixel but never write byte 3; the scaling functions do nothing.
 * A scaled byte is (s * f) >> 8, rounded down before any sum saturates.
 * GFXXSubBMP stores src - dst. GFXBlacken and GFXWhiten are one operation:
 * dst = scaled src. GFXOverlay copies every source pixel that is not 0 (all
 * 32 bits), whatever the switches hold.
 */

GFX_API void GFX_CALL GFXAddBMP(uint32_t* dst, const uint32_t* src, int32_t count);
GFX_API void GFX_CALL GFXSubBMP(uint32_t* dst, const uint32_t* src, int32_t count);
GFX_API void GFX_CALL GFXXSubBMP(uint32_t* dst, const uint32_t* src, int32_t count);
GFX_API void GFX_CALL GFXAddBMPScaling(uint32_t* dst, const uint32_t* src, uint32_t factor,
                                       int32_t count);
GFX_API void GFX_CALL GFXBlacken(uint32_t* dst, const uint32_t* src, uint32_t factor,
                                 int32_t count);
GFX_API void GFX_CALL GFXWhiten(uint32_t* dst, const uint32_t* src, uint32_t factor, int32_t count);
GFX_API void GFX_CALL GFXOverlay(uint32_t* dst, const uint32_t* src, int32_t count);

/* ---- Weighted blend -----------------------------------------------------
 *
 * Each byte: min(((a * wA) >> 8) + ((b * wB) >> 8), 255), byte 3 included,
 * with the weight bytes of weightA and weightB. With the SSE switch set it
 * works on whole groups of four and streams large destinations past the
 * caches (not one that is also a source); else with the MMX switch set on
 * whole pairs; else it does nothing. dst may equal either source.
 */

GFX_API void GFX_CALL GFXBlendBMP(uint32_t* dst, const uint32_t* srcA, const uint32_t* srcB,
                                  uint32_t weightA, uint32_t weightB, int32_t count);

/* ---- Filters -------------------------------------------------------------
 *
 * GFXMonotone pulls bytes 0 to 2 of each pixel toward its grey
 * (S * 21845) >> 16, S = p0 + p1 + p2, keeping floor((c - grey) * level / 256)
 * of each channel's distance (level above 255 counts as 255). The wide paths
 * reach whole pairs only and pull byte 3 as well: toward its own grey on the
 * SSE path, toward the pixel's grey on the MMX path; the plain path keeps it.
 *
 * GFXBlur writes rows 1 to height - 2 of dst with the mean of each pixel's
 * four neighbours in src, taken in element order (not clipped to the row).
 * With dst equal to src it runs in place, left to right, top to bottom.
 *
 * The noise functions draw from the C runtime's rand, never seed it, and
 * use each value & 0x7FFF. One value is drawn per row, in row order, and no
 * table limits the height. GFXAddNoise and GFXSubNoise need the MMX switch
 * and a non-zero amplitude (else nothing is drawn or written); every row is
 * walked from its own first pixel in pairs, and with an odd width the last
 * pixel of a row is done alone with the current amount, after which the
 * accumulator advances once, as for a pair. GFXAddSliceNoise shifts each row
 * by (r mod 2 * amplitude) - amplitude, the last value drawn moving the first
 * memory row, and clears uncovered pixels to 0; an amplitude below 1 or above
 * the width is refused: nothing is drawn or written.
 */

GFX_API void GFX_CALL GFXMonotone(uint32_t* pixels, uint32_t level, int32_t count);
GFX_API void GFX_CALL GFXBlur(uint32_t* dst, const uint32_t* src, int32_t width, int32_t height);
GFX_API void GFX_CALL GFXAddNoise(uint32_t* dst, const uint32_t* src, int32_t amplitude,
                                  int32_t width, int32_t height);
GFX_API void GFX_CALL GFXSubNoise(uint32_t* dst, const uint32_t* src, int32_t amplitude,
                                  int32_t width, int32_t height);
GFX_API void GFX_CALL GFXAddSliceNoise(uint32_t* pixels, int32_t amplitude, int32_t width,
                                       int32_t height);

/* ---- Block copies and conversions --------------------------------------
 *
 * GFXSIMDBlit copies `count` pixels, with cache-bypassing stores when the
 * SSE switch is set. GFXSIMDBlit2 copies `height` rows of `width` pixels;
 * the strides are signed byte distances between rows, and rows without gaps
 * on both sides are copied as one run. Overlapping runs copy as if through a
 * buffer. GFXSIMDBlitTable writes table[byte 0 of src[i]] to dst[i], in
 * order, so it works in place. GFXDisplace fills `rows` rows of `columns`
 * pixels, each the 32-bit word at base + its byte offset (any alignment,
 * negative allowed). GFXRGB24 packs rows * (count / 4) groups of four pixels
 * as one run into twelve bytes each, P0 | P1 << 24 | P2 << 48 | P3 << 72, so
 * the fourth bytes of P0 to P2 are ORed into the next pixel's first byte;
 * `reserved` is never read. GFXDecodeRGB exchanges bytes 0 and 2 and clears
 * byte 3. The lookup, the displacement and the packing run left to right,
 * one word or group at a time, overlap or not: where the output overlaps
 * the source, the table, the words read or the offsets, each read sees the
 * writes before it.
 */

GFX_API void GFX_CALL GFXSIMDBlit(uint32_t* dst, const uint32_t* src, int32_t count);
GFX_API void GFX_CALL GFXSIMDBlit2(void* dst, const void* src, int32_t width, int32_t height,
                                   int32_t dstStride, int32_t srcStride);
GFX_API void GFX_CALL GFXSIMDBlitTable(uint32_t* dst, const uint32_t* src, const uint32_t* table,
                                       int32_t count);
GFX_API void GFX_CALL GFXDisplace(uint32_t* dst, const void* base, const int32_t* offsets,
                                  int32_t columns, int32_t rows, int32_t dstStride);
GFX_API void GFX_CALL GFXRGB24(uint8_t* dst, const uint32_t* src, uint32_t reserved, int32_t count,
                               int32_t rows);
GFX_API uint32_t GFX_CALL GFXDecodeRGB(uint32_t value);

/* ---- One-bit masks, glyphs and strings ----------------------------------
 *
 * A mask is a bit strip: bit i is bit (i & 31) of 32-bit word i >> 5, and
 * mask row r, column j is bit r * width + j (rows packed with no padding).
 * Mask row 0 lands on memory row targetHeight - 1 - y and each further row
 * on the next higher memory row, so a mask is stored bottom row first: it
 * stands upright in a bottom-up bitmap (a Windows DIB with a positive
 * height), where y is the picture row of its bottom edge counted from the
 * top. A set bit draws, a clear bit leaves
 * the pixel as it was and is never stored to, so the pixels under clear
 * bits may be changed by another thread meanwhile or lie on memory that may
 * not be written. Put writes all four bytes of the colour; add and
 * subtract saturate bytes 0 to 2 and never change byte 3.
 *
 * Masks and glyphs are clipped to the target: rows above its top edge,
 * below memory row 0, and columns left of 0 or right of its width are
 * skipped. Every pixel inside the target gets what it would get on a target
 * large enough, and nothing outside the target is read or written. Strip
 * bits are read a whole 32-bit word at a time, so the strip must be
 * readable to the end of the word that holds the last bit drawn.
 *
 * Glyph g of a font is drawn from strip column glyphs[g].offset, glyphs[g].
 * width pixels wide. GFXDrawString looks each character up in charMap (its
 * first occurrence), skips characters that are not there without moving the
 * pen, and after each character found moves the pen right by the glyph's
 * width plus spacing. drawType 0 puts, 1 adds, 2 subtracts; any other value
 * draws nothing. An empty string returns at once and reads none of the
 * other arguments. None of these functions touches the MMX state.
 */

GFX_API void GFX_CALL GFXPutMonoBMP(uint32_t* pixels, const GFXSize* targetSize,
                                    const uint32_t* maskBits, const GFXSize* maskSize,
                                    const GFXPoint* position, uint32_t color);
GFX_API void GFX_CALL GFXAddMonoBMP(uint32_t* pixels, const GFXSize* targetSize,
                                    const uint32_t* maskBits, const GFXSize* maskSize,
                                    const GFXPoint* position, uint32_t color);
GFX_API void GFX_CALL GFXSubMonoBMP(uint32_t* pixels, const GFXSize* targetSize,
                                    const uint32_t* maskBits, const GFXSize* maskSize,
                                    const GFXPoint* position, uint32_t color);
GFX_API void GFX_CALL GFXPutMonoFontChr(uint32_t* pixels, const GFXSize* targetSize,
                                        const GFXFont* font, int32_t glyphIndex,
                                        const GFXPoint* position, uint32_t color);
GFX_API void GFX_CALL GFXAddMonoFontChr(uint32_t* pixels, const GFXSize* targetSize,
                                        const GFXFont* font, int32_t glyphIndex,
                                        const GFXPoint* position, uint32_t color);
GFX_API void GFX_CALL GFXSubMonoFontChr(uint32_t* pixels, const GFXSize* targetSize,
                                        const GFXFont* font, int32_t glyphIndex,
                                        const GFXPoint* position, uint32_t color);
GFX_API void GFX_CALL GFXDrawString(uint32_t* pixels, const GFXSize* targetSize,
                                    const GFXFont* font, const char* text, const GFXPoint* position,
                                    uint32_t color, int32_t drawType);

/* ---- Primitives ----------------------------------------------------------
 *
 * Rectangles and axis lines take y = 0 as the last row in memory (memory
 * row height - 1), and larger y as rows stored earlier: the bottom of the
 * picture in a top-down buffer, the top of it in a bottom-up bitmap (a
 * Windows DIB with a positive height).
 */
GFX_API void GFX_CALL GFXFillRect(const GFXSurface* surface, const GFXRect* rect);
/* Draws row `bottom` from `left` to `right`; `top` is not read. */
GFX_API void GFX_CALL GFXDrawHorizontalLine(const GFXSurface* surface, const GFXRect* rect);
/* Draws column `left` from `bottom` to `top`; `right` is not read. */
GFX_API void GFX_CALL GFXDrawVerticalLine(const GFXSurface* surface, const GFXRect* rect);
/*
 * The three lines return 1, draw both end points, do not clip, and count rows
 * from `pixels`: y is memory row y. GFXDrawLine steps rows by pitch / 4
 * (truncated toward zero) and writes the colour from `from` to `to`, its minor
 * axis rounded down in the walking direction, so the two directions of one
 * segment may light different pixels. GFXDrawAALine and GFXDrawLineBlend step
 * rows by `width` and do not depend on the order of the points. GFXDrawAALine
 * writes two pixels per step, the colour ANDed with the coverage in bytes 0
 * to 2 (255 - c, then c), and draws a horizontal or vertical line solid.
 * GFXDrawLineBlend mixes each byte p with the colour's byte c as
 * clamp(c + 2 * floor((p - c) * w / 65536)), w = 128 times byte k of
 * 0xFFFFFF - alpha * 0x010101 (modulo 2^32): (255 - alpha) * 128 for bytes
 * 0 to 2 and 0 for byte 3 when alpha is 0 to 255. Other values are not
 * clamped and follow the same rule, so they mix byte 3 too.
 */
GFX_API int32_t GFX_CALL GFXDrawLine(const GFXSurface* surface, const GFXPoint* from,
                                     const GFXPoint* to);
GFX_API int32_t GFX_CALL GFXDrawAALine(const GFXSurface* surface, const GFXPoint* from,
                                       const GFXPoint* to);
GFX_API int32_t GFX_CALL GFXDrawLineBlend(const GFXSurface* surface, const GFXPoint* from,
                                          const GFXPoint* to);

/* ---- Windows ------------------------------------------------------------- *
 *
 * Makes a window translucent: any opacity but 256 makes it layered with the
 * low 8 bits as its opacity (0 transparent, 255 opaque); 256 makes it an
 * ordinary window again. On Windows the window is an HWND and the call is
 * SetLayeredWindowAttributes, looked up at the first call in the already
 * loaded USER32. On Linux it is an X11 window id on the server named by
 * $DISPLAY, which the library acts on through a connection of its own, and
 * the opacity is the window's _NET_WM_WINDOW_OPACITY property. That
 * connection goes through the libxcb that the host's libX11 has loaded
 * (found at the first call; the library loads no X library) and leaves the
 * host's Xlib error handlers alone. A server that cannot be reached, or is
 * lost, makes the call do nothing; it is tried again at most once a second.
 * Where the system has no such call the function does nothing; errors of
 * the window calls (a bad handle, say) are not reported.
 */
GFX_API void GFX_CALL GFXSetLayerAlpha(GFXWindow window, int32_t opacity);

#ifdef __cplusplus
}
#endif

#endif /* GFX_GFX_H */
