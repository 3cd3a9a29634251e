/* SPDX-License-Identifier: MIT */
// A plain reference model of the library, written from the documented
// per-byte formulas: one byte, one pixel at a time, no vector code. Memory is
// a flat arena of pixels and every pointer is an index into it, so aliasing
// and overlap behave as they do in real memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/gfx.h"

namespace model {

using Pixels = std::vector<uint32_t>;
using Index = long long;

uint32_t byte(uint32_t v, int k);
uint32_t with_byte(uint32_t v, int k, uint32_t b);

// Saturating byte arithmetic over bytes [0, bytes) of p; the rest of p is kept.
uint32_t add(uint32_t p, uint32_t c, int bytes = 4);
uint32_t sub(uint32_t p, uint32_t c, int bytes = 4);
// The capped add: bytes 0-2 min(p + c, ceiling), byte 3 min(p + c, 255).
uint32_t add_capped(uint32_t p, uint32_t c, uint32_t ceiling);

enum class RowOp { Add, Sub, Adds };

// `rows` rows of `count` pixels, row r at dst + r * rowStep and src + r *
// rowStep; pairs are read whole before they are written, then an odd last
// pixel alone.
void row_op(Pixels& mem, Index dst, Index src, RowOp op, uint32_t color, uint32_t ceiling,
            uint32_t count, int32_t rowStep, int32_t rows);
void fill(Pixels& mem, Index dst, uint32_t color, int32_t count);
void pset(uint32_t& pixel, uint32_t color, int32_t mode, bool mmx);

// Surface primitives on a surface whose pixels start at `base`, with the
// surface's width, height, colour, mode and ceiling.
struct Surface {
  Index base;
  int32_t width, height;
  uint32_t color;
  int32_t mode;
  uint32_t color2;
};
void fill_rect(Pixels& mem, const Surface& s, const GFXRect& r);
void horizontal_line(Pixels& mem, const Surface& s, const GFXRect& r);
void vertical_line(Pixels& mem, const Surface& s, const GFXRect& r, bool mmx);

}  // namespace model

namespace model {

struct Plot {
  int32_t x, y;
  uint32_t value;  // what the pixel becomes (lines that overwrite)
};

// The solid line's pixels, in drawing order.
std::vector<GFXPoint> line(GFXPoint from, GFXPoint to);
// The blended line's pixels: the same walk, from the end with the smaller
// major coordinate.
std::vector<GFXPoint> blend_line(GFXPoint from, GFXPoint to);
// The antialiased line's writes, in order.
std::vector<Plot> aa_line(GFXPoint from, GFXPoint to, uint32_t color);
// One pixel of the blended line.
uint32_t blend_mix(uint32_t pixel, uint32_t color, int32_t alpha);

}  // namespace model

namespace model {

enum class Effect { Put, Add, Sub };

// Strip bit i, read through bytes: bit (i & 7) of byte i >> 3.
bool strip_bit(const std::vector<uint32_t>& strip, long long i);

// Draws rows of a bit strip onto a W x H target at `target` in the arena,
// pixel by pixel: row r, column j (bit firstBit[r] + j) lands on memory row
// H - 1 - y + r, column x + j; rows reaching H stop the drawing, and pixels
// outside the target are skipped.
void place(Pixels& mem, Index target, GFXSize size, GFXPoint pos,
           const std::vector<uint32_t>& strip, const std::vector<long long>& firstBit,
           int32_t width, Effect effect, uint32_t color);

void mask(Pixels& mem, Index target, GFXSize size, const std::vector<uint32_t>& strip,
          GFXSize maskSize, GFXPoint pos, Effect effect, uint32_t color);

struct Font {
  std::vector<uint32_t> bits;
  int32_t stripWidth, height;
  std::vector<GFXGlyph> glyphs;
  std::string charMap;
  int32_t spacing;
};
void glyph(Pixels& mem, Index target, GFXSize size, const Font& font, int32_t g, GFXPoint pos,
           Effect effect, uint32_t color);
void string(Pixels& mem, Index target, GFXSize size, const Font& font, const std::string& text,
            GFXPoint pos, uint32_t color, int32_t drawType);

}  // namespace model

namespace model {

enum class BufferOp { Add, Sub, ReverseSub, AddScaled, Scale, Overlay };
// The buffer-to-buffer exports on the path that the switch selects.
void buffer(Pixels& mem, Index dst, Index src, BufferOp op, uint32_t factor, int32_t count,
            bool mmx);
// The weighted blend on the path the switches select.
void blend(Pixels& mem, Index dst, Index a, Index b, uint32_t weightA, uint32_t weightB,
           int32_t count, bool mmx, bool sse);
uint32_t blend_pixel(uint32_t a, uint32_t b, uint32_t weightA, uint32_t weightB);

}  // namespace model

namespace model {

using Bytes = std::vector<unsigned char>;
// Rows of `width` pixels, row r at dst + r * dstStride and src + r * srcStride
// bytes; the arena holds both.
void copy_rows(Bytes& mem, long long dst, long long src, int32_t width, int32_t height,
               int32_t dstStride, int32_t srcStride);
// The same with each row copied as if through a buffer: all of its bytes
// read, then written; rows one after another from row 0.
void move_rows(Bytes& mem, long long dst, long long src, int32_t width, int32_t height,
               int32_t dstStride, int32_t srcStride);
void blit_table(Pixels& mem, Index dst, Index src, const Pixels& table, int32_t count);
// The same with the table in the arena too, at `table`.
void blit_table(Pixels& mem, Index dst, Index src, Index table, int32_t count);
// Destination rows in `out` (bytes), the words read from `in` at base + offset.
void displace(Bytes& out, long long dst, const Bytes& in, long long base,
              const std::vector<int32_t>& offsets, int32_t columns, int32_t rows,
              int32_t dstStride);
// The same with the offsets read from the bytes `offsetMem` at `offsets`, each
// when its pixel comes; `out`, `in` and `offsetMem` may be one arena.
void displace(Bytes& out, long long dst, const Bytes& in, long long base, const Bytes& offsetMem,
              long long offsets, int32_t columns, int32_t rows, int32_t dstStride);
void rgb24(Bytes& out, long long dst, const Pixels& src, int32_t count, int32_t rows);
// The same within one arena of bytes, the source pixels at byte `src`: each
// group is read after the groups before it have been written.
void rgb24(Bytes& mem, long long dst, long long src, int32_t count, int32_t rows);
uint32_t decode_rgb(uint32_t v);

}  // namespace model

namespace model {

enum class Path { Plain, Mmx, Sse };
void monotone(Pixels& mem, Index at, uint32_t level, int32_t count, Path path);
// With dst equal to src (or overlapping it) the reads see earlier writes.
void blur(Pixels& mem, Index dst, Index src, int32_t width, int32_t height, bool mmx);
// `values` are the rand results the call draws, one per row.
void noise(Pixels& mem, Index dst, Index src, bool subtract, int32_t amplitude, int32_t width,
           int32_t height, const std::vector<int>& values, bool mmx);
void slice_noise(Pixels& mem, Index at, int32_t amplitude, int32_t width, int32_t height,
                 const std::vector<int>& values);

}  // namespace model
