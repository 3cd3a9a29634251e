// SPDX-License-Identifier: MIT
#include "model.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace model {

// Works out, a pixel and a byte at a time, what the exports are expected to leave in memory, so
// that a test can compare buffers. Operations reach pixels by index or byte offset into the
// caller's vectors, and nothing is kept between calls. This function and with_byte carry the
// per-pixel arithmetic; the larger operations apply it over rows, rectangles, bit strips and
// groups, while the line functions return points for the caller to draw. The mmx, sse and path
// arguments choose between results that differ in the bytes changed per pixel or in the trailing
// pixels left alone.
uint32_t byte(uint32_t v, int k) { return (v >> (8 * k)) & 0xFF; }

// Byte 0 is the lowest, and k must be 0 to 3. The new value is masked rather than clamped, so
// callers saturate first: 0x1FF would be stored as 0xFF, but 0x100 as 0.
uint32_t with_byte(uint32_t v, int k, uint32_t b) {
  return (v & ~(0xFFu << (8 * k))) | ((b & 0xFF) << (8 * k));
}

// Bytes saturate separately and never carry: 0x01F0 plus 0x0020 gives 0x01FF. With bytes at 3 the
// top byte keeps its old value.
uint32_t add(uint32_t p, uint32_t c, int bytes) {
  for (int k = 0; k < bytes; ++k) p = with_byte(p, k, std::min(byte(p, k) + byte(c, k), 255u));
  return p;
}

uint32_t sub(uint32_t p, uint32_t c, int bytes) {
  for (int k = 0; k < bytes; ++k) {
    // Signed, so that a result below zero can be clamped; unsigned subtraction would wrap to a
    // large value.
    const int d = int(byte(p, k)) - int(byte(c, k));
    p = with_byte(p, k, uint32_t(std::max(d, 0)));
  }
  return p;
}

// The ceiling limits the sum, not just the increase, so a byte already above it is pulled down:
// 200 plus 0 under a ceiling of 100 gives 100. Byte 3 ignores the ceiling and keeps the result of
// add.
uint32_t add_capped(uint32_t p, uint32_t c, uint32_t ceiling) {
  uint32_t r = add(p, c);
  for (int k = 0; k < 3; ++k)
    r = with_byte(r, k, std::min(byte(p, k) + byte(c, k), byte(ceiling, k)));
  return r;
}

static uint32_t apply(RowOp op, uint32_t p, uint32_t color, uint32_t ceiling) {
  switch (op) {
    case RowOp::Add: return add(p, color);
    case RowOp::Sub: return sub(p, color);
    case RowOp::Adds: return add_capped(p, color, ceiling);
  }
  return p;
}

// rowStep counts pixels and may be negative. Rows run in order, so with overlapping buffers a
// later row reads what an earlier one wrote.
void row_op(Pixels& mem, Index dst, Index src, RowOp op, uint32_t color, uint32_t ceiling,
            uint32_t count, int32_t rowStep, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    const Index d = dst + Index(r) * rowStep, s = src + Index(r) * rowStep;
    for (uint32_t j = 0; j + 1 < count; j += 2) {
      // Both pixels are read before either is written, which shows when the buffers overlap: with
      // dst at src + 1, the first write lands on the second source pixel, yet b still holds the
      // old value.
      const uint32_t a = mem[s + j], b = mem[s + j + 1];
      mem[d + j] = apply(op, a, color, ceiling);
      mem[d + j + 1] = apply(op, b, color, ceiling);
    }
    // An odd count leaves one pixel over. A count of 0 is even, so count - 1 cannot wrap.
    if (count % 2) mem[d + count - 1] = apply(op, mem[s + count - 1], color, ceiling);
  }
}

void fill(Pixels& mem, Index dst, uint32_t color, int32_t count) {
  for (int32_t i = 0; i < count; ++i) mem[dst + i] = color;
}

// The capped add has no branch and leaves the pixel alone. A fill replaces all four bytes whatever
// mmx says.
void pset(uint32_t& pixel, uint32_t color, int32_t mode, bool mmx) {
  const int bytes = mmx ? 4 : 3;
  if (mode == GFXMODE_FILL) pixel = color;
  if (mode == GFXMODE_ADD) pixel = add(pixel, color, bytes);
  if (mode == GFXMODE_SUB) pixel = sub(pixel, color, bytes);
}

// Memory index of (x, y) with rows counted from the bottom.
static Index at(const Surface& s, int32_t x, int32_t y) {
  // Row height - 1 is stored first, at base. On a 4 x 4 surface, (1, 0) is base + 3 * 4 + 1 = base
  // + 13.
  return s.base + Index(s.height - 1 - y) * s.width + x;
}

// All four edges are inclusive and nothing is clipped, so the caller must keep the rectangle on
// the surface. Reversed edges draw nothing.
void fill_rect(Pixels& mem, const Surface& s, const GFXRect& r) {
  for (int32_t y = r.top; y <= r.bottom; ++y)
    for (int32_t x = r.left; x <= r.right; ++x) {
      uint32_t& p = mem[at(s, x, y)];
      switch (s.mode) {
        case GFXMODE_FILL: p = s.color; break;
        case GFXMODE_ADD: p = add(p, s.color); break;
        case GFXMODE_SUB: p = sub(p, s.color); break;
        case GFXMODE_ADDS: p = add_capped(p, s.color, s.color2); break;
        default: break;
      }
    }
}

void horizontal_line(Pixels& mem, const Surface& s, const GFXRect& r) {
  if (s.mode == GFXMODE_ADDS) return;
  GFXRect row = r;
  // Collapses the rectangle to its bottom row, so the caller's top never matters, even when it
  // lies past the bottom.
  row.top = r.bottom;
  fill_rect(mem, s, row);
}

// Only the left column is drawn. Going through pset makes byte 3 depend on mmx, which it does not
// in fill_rect.
void vertical_line(Pixels& mem, const Surface& s, const GFXRect& r, bool mmx) {
  for (int32_t y = r.top; y <= r.bottom; ++y) pset(mem[at(s, r.left, y)], s.color, s.mode, mmx);
}

}  // namespace model

namespace model {

static std::vector<GFXPoint> bresenham(GFXPoint from, GFXPoint to) {
  // 64-bit, since the difference of two int32_t coordinates may not fit in 32 bits.
  const long long dx = (long long)to.x - from.x, dy = (long long)to.y - from.y;
  const long long sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  std::vector<GFXPoint> out;
  if (ady == 0) {
    // Straight lines list the smaller coordinate first whatever the direction. The wide counter
    // also lets the loop end when the last coordinate is INT32_MAX.
    for (long long x = std::min(from.x, to.x); x <= std::max(from.x, to.x); ++x)
      out.push_back({int32_t(x), from.y});
  } else if (adx == 0) {
    for (long long y = std::min(from.y, to.y); y <= std::max(from.y, to.y); ++y)
      out.push_back({from.x, int32_t(y)});
  } else if (adx > ady) {
    long long x = from.x, y = from.y, e = 0;
    for (long long i = 0; i <= adx; ++i) {
      out.push_back({int32_t(x), int32_t(y)});
      // The error starts at 0, not at half a step, so the minor move comes late. From (0,0) to
      // (4,1) e reaches 4 only after the fourth point, and y changes for x = 4.
      e += ady;
      if (e >= adx) e -= adx, y += sy;
      x += sx;
    }
  } else {
    // Exact diagonals also come here: e reaches ady at every step, so both coordinates move
    // together.
    long long x = from.x, y = from.y, e = 0;
    for (long long i = 0; i <= ady; ++i) {
      out.push_back({int32_t(x), int32_t(y)});
      e += adx;
      if (e >= ady) e -= ady, x += sx;
      y += sy;
    }
  }
  return out;
}

std::vector<GFXPoint> line(GFXPoint from, GFXPoint to) { return bresenham(from, to); }

// Starts at the end with the smaller major coordinate, so both directions give the same pixels:
// (4,1) to (0,0) is walked from (0,0), where line would start at (4,1) and light others.
std::vector<GFXPoint> blend_line(GFXPoint from, GFXPoint to) {
  const long long adx = std::llabs((long long)to.x - from.x);
  const long long ady = std::llabs((long long)to.y - from.y);
  const bool swap = adx > ady ? to.x < from.x : to.y < from.y;
  return swap ? bresenham(to, from) : bresenham(from, to);
}

// Returns plots in drawing order. Axis-parallel lines carry the colour unchanged, top byte
// included; sloping ones put two plots on each major step, whose coverages add up to 255.
std::vector<Plot> aa_line(GFXPoint from, GFXPoint to, uint32_t color) {
  std::vector<Plot> out;
  if (from.y == to.y || from.x == to.x) {
    for (const GFXPoint& p : bresenham(from, to)) out.push_back({p.x, p.y, color});
    return out;
  }
  const long long dx = (long long)to.x - from.x, dy = (long long)to.y - from.y;
  // Strict, so an exact diagonal counts as y-major.
  const bool xMajor = std::llabs(dx) > std::llabs(dy);
  // S has the smaller major coordinate.
  GFXPoint s = from, e = to;
  // With the ends in this order the major distance d is positive, so the division below cannot be
  // by zero.
  if ((xMajor ? to.x : to.y) < (xMajor ? from.x : from.y)) std::swap(s, e);
  const long long sMajor = xMajor ? s.x : s.y, sMinor = xMajor ? s.y : s.x;
  const long long d = (xMajor ? e.x : e.y) - sMajor, m = (xMajor ? e.y : e.x) - sMinor;
  // 32-bit signed arithmetic: the product wraps, the division truncates.
  int32_t step = int32_t(uint32_t(m * 65536)) / int32_t(d);
  // Minor position with 16 fraction bits. A minor distance of 32768 already wraps to a negative
  // product in the step above.
  int32_t f = int32_t(uint32_t(sMinor * 65536));
  // The nudge by one keeps the walk just short of whole positions. From (2,2) to (6,4) the step is
  // 32768 - 1, so the second column has fraction 0x7FFF and coverages 0x80 and 0x7F. A falling
  // minor coordinate starts one lower: from row 6 the first pair is row 5 with 0 and row 6 with
  // 255.
  if (m > 0) {
    step -= 1;
  } else {
    step += 1;
    f = int32_t(uint32_t(f) - 1u);
  }
  for (long long k = 0; k <= d; ++k) {
    const int32_t whole = f >> 16;  // floor
    const uint32_t c = uint32_t(f >> 8) & 0xFF;
    // The coverage is repeated in three bytes and ANDed with the colour, not multiplied: 0x80 on
    // 0x40 gives 0. Byte 3 of the result is always 0.
    const uint32_t first = color & ((255 - c) * 0x010101u), second = color & (c * 0x010101u);
    const int32_t major = int32_t(sMajor + k);
    if (xMajor) {
      out.push_back({major, whole, first});
      out.push_back({major, whole + 1, second});
    } else {
      out.push_back({whole, major, first});
      out.push_back({whole + 1, major, second});
    }
    f = int32_t(uint32_t(f) + uint32_t(step));
  }
  return out;
}

uint32_t blend_mix(uint32_t pixel, uint32_t color, int32_t alpha) {
  // For alpha 0 to 255 each low byte becomes 255 - alpha and byte 3 becomes 0, so the result takes
  // byte 3 from color. Outside that range borrows pass between bytes.
  const uint32_t v = 0x00FFFFFFu - uint32_t(alpha) * 0x010101u;
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    const long long w = byte(v, k) * 128;
    const long long t = ((long long)byte(pixel, k) - byte(color, k)) * w;
    const long long h = t >= 0 ? t / 65536 : -((-t + 65535) / 65536);  // floor
    // The high half is doubled after flooring, which loses precision: pixel 255 over colour 0 at
    // alpha 0 gives 127, then 254. Pixel 0x77 over 0xCC gives -43, then 204 - 86 = 118, not 119.
    const long long r = byte(color, k) + 2 * h;
    out = with_byte(out, k, uint32_t(std::clamp(r, 0LL, 255LL)));
  }
  return out;
}

}  // namespace model

namespace model {

// Bits count from the lowest bit of each byte in memory: bit 10 is bit 2 of byte 1.
bool strip_bit(const std::vector<uint32_t>& strip, long long i) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(strip.data());
  return (bytes[i >> 3] >> (i & 7)) & 1;
}

void place(Pixels& mem, Index target, GFXSize size, GFXPoint pos,
           const std::vector<uint32_t>& strip, const std::vector<long long>& firstBit,
           int32_t width, Effect effect, uint32_t color) {
  for (size_t r = 0; r < firstBit.size(); ++r) {
    // Turns a y counted from the bottom into a stored row: height 10 and pos.y 3 give row 6, and
    // later strip rows go to 7, 8 and on.
    const long long m = (long long)size.height - 1 - pos.y + (long long)r;
    // m only grows, so nothing further can land on the target. A negative m is merely skipped,
    // since later rows may still come into range.
    if (m >= size.height) break;
    for (long long j = 0; j < width; ++j) {
      const long long col = (long long)pos.x + j;
      if (m < 0 || col < 0 || col >= size.width) continue;
      if (!strip_bit(strip, firstBit[r] + j)) continue;
      uint32_t& p = mem[size_t(target + m * size.width + col)];
      switch (effect) {
        // Put replaces the whole word, while Add and Sub leave byte 3 as it was.
        case Effect::Put: p = color; break;
        case Effect::Add: p = add(p, color, 3); break;
        case Effect::Sub: p = sub(p, color, 3); break;
      }
    }
  }
}

void mask(Pixels& mem, Index target, GFXSize size, const std::vector<uint32_t>& strip,
          GFXSize maskSize, GFXPoint pos, Effect effect, uint32_t color) {
  std::vector<long long> first;
  // Rows are packed with no padding, so one can start in the middle of a byte: at width 5, row 1
  // starts at bit 5.
  for (int32_t r = 0; r < maskSize.height; ++r) first.push_back((long long)r * maskSize.width);
  place(mem, target, size, pos, strip, first, maskSize.width, effect, color);
}

void glyph(Pixels& mem, Index target, GFXSize size, const Font& font, int32_t g, GFXPoint pos,
           Effect effect, uint32_t color) {
  // Glyphs lie side by side in one strip: offset is the glyph's first bit in the top strip row,
  // and stripWidth bits lead to the next. g is used as an index unchecked.
  std::vector<long long> first;
  for (int32_t r = 0; r < font.height; ++r)
    first.push_back(font.glyphs[size_t(g)].offset + (long long)r * font.stripWidth);
  place(mem, target, size, pos, font.bits, first, font.glyphs[size_t(g)].width, effect, color);
}

void string(Pixels& mem, Index target, GFXSize size, const Font& font, const std::string& text,
            GFXPoint pos, uint32_t color, int32_t drawType) {
  // drawType is cast straight to Effect below, so other values have to stop here.
  if (drawType < 0 || drawType > 2) return;
  for (char c : text) {
    const size_t j = font.charMap.find(c);
    // A character missing from the map draws nothing and does not move the position either.
    if (j == std::string::npos) continue;
    glyph(mem, target, size, font, int32_t(j), pos, Effect(drawType), color);
    pos.x += font.glyphs[j].width + font.spacing;
  }
}

}  // namespace model

namespace model {

// Dividing by 256 means that a factor of 255 does not preserve the value: 255 * 255 >> 8 is 254.
static uint32_t scaled(uint32_t s, uint32_t f, int k) { return byte(s, k) * byte(f, k) >> 8; }

void buffer(Pixels& mem, Index dst, Index src, BufferOp op, uint32_t factor, int32_t count,
            bool mmx) {
  // How many pixels the path reaches, and how many bytes of each.
  int32_t reach = count;
  int bytes = 4;
  switch (op) {
    case BufferOp::Add:
    case BufferOp::Sub:
    case BufferOp::ReverseSub:
      // The wide path handles whole groups of four, so 7 pixels change only 4; the plain path
      // takes all 7 but spares byte 3.
      if (mmx)
        reach = count / 4 * 4;
      else
        bytes = 3;
      break;
    case BufferOp::AddScaled:
    // Without mmx the scaled operations change nothing; with it an odd last pixel is left.
    case BufferOp::Scale: reach = mmx ? count / 2 * 2 : 0; break;
    case BufferOp::Overlay: break;
  }
  for (int32_t i = 0; i < reach; ++i) {
    uint32_t& d = mem[size_t(dst + i)];
    const uint32_t s = mem[size_t(src + i)];
    uint32_t r = d;
    for (int k = 0; k < bytes; ++k) {
      const int dk = int(byte(d, k)), sk = int(byte(s, k));
      int v = dk;
      switch (op) {
        case BufferOp::Add: v = std::min(dk + sk, 255); break;
        case BufferOp::Sub: v = std::max(dk - sk, 0); break;
        case BufferOp::ReverseSub: v = std::max(sk - dk, 0); break;
        case BufferOp::AddScaled: v = std::min(dk + int(scaled(s, factor, k)), 255); break;
        case BufferOp::Scale: v = int(scaled(s, factor, k)); break;
        // The test is on the whole source word, so a pixel with only its top byte set still
        // replaces the destination.
        case BufferOp::Overlay: v = s != 0 ? sk : dk; break;
      }
      r = with_byte(r, k, uint32_t(v));
    }
    d = r;
  }
}

// The products are shifted before they are added, so two bytes of 1 at weight 128 give 0 + 0, not
// 1.
uint32_t blend_pixel(uint32_t a, uint32_t b, uint32_t weightA, uint32_t weightB) {
  uint32_t r = 0;
  for (int k = 0; k < 4; ++k)
    r = with_byte(r, k, std::min(scaled(a, weightA, k) + scaled(b, weightB, k), 255u));
  return r;
}

void blend(Pixels& mem, Index dst, Index a, Index b, uint32_t weightA, uint32_t weightB,
           int32_t count, bool mmx, bool sse) {
  // sse takes precedence over mmx. A count of 7 reaches 4 pixels with sse, 6 with mmx alone and
  // none with neither.
  const int32_t reach = sse ? count / 4 * 4 : mmx ? count / 2 * 2 : 0;
  for (int32_t i = 0; i < reach; ++i)
    mem[size_t(dst + i)] = blend_pixel(mem[size_t(a + i)], mem[size_t(b + i)], weightA, weightB);
}

}  // namespace model

namespace model {

// Width is in pixels, offsets and strides in bytes. Copying forward byte by byte means an
// overlapping destination just past the source repeats its first bytes.
void copy_rows(Bytes& mem, long long dst, long long src, int32_t width, int32_t height,
               int32_t dstStride, int32_t srcStride) {
  if (width <= 0 || height <= 0) return;
  for (long long r = 0; r < height; ++r)
    for (long long b = 0; b < 4LL * width; ++b)
      mem[size_t(dst + r * dstStride + b)] = mem[size_t(src + r * srcStride + b)];
}

void move_rows(Bytes& mem, long long dst, long long src, int32_t width, int32_t height,
               int32_t dstStride, int32_t srcStride) {
  if (width <= 0 || height <= 0) return;
  for (long long r = 0; r < height; ++r) {
    const auto from = mem.begin() + src + r * srcStride;
    // The row is saved whole before it is written, so overlap within a row is harmless to the
    // result; a later row still sees what earlier rows wrote.
    const Bytes row(from, from + 4LL * width);
    std::copy(row.begin(), row.end(), mem.begin() + dst + r * dstStride);
  }
}

void blit_table(Pixels& mem, Index dst, Index src, const Pixels& table, int32_t count) {
  for (int32_t i = 0; i < count; ++i) mem[size_t(dst + i)] = table[mem[size_t(src + i)] & 0xFF];
}

// Here the table lies in the same memory as the destination, so a write can change a later lookup.
void blit_table(Pixels& mem, Index dst, Index src, Index table, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    mem[size_t(dst + i)] = mem[size_t(table + (mem[size_t(src + i)] & 0xFF))];
}

// Builds the word from single bytes, lowest first, so the offset needs no alignment.
static uint32_t word_at(const Bytes& mem, long long at) {
  uint32_t w = 0;
  for (int k = 0; k < 4; ++k) w |= uint32_t(mem[size_t(at + k)]) << (8 * k);
  return w;
}

static void put_word(Bytes& mem, long long at, uint32_t w) {
  for (int k = 0; k < 4; ++k) mem[size_t(at + k)] = (unsigned char)byte(w, k);
}

void displace(Bytes& out, long long dst, const Bytes& in, long long base, const Bytes& offsetMem,
              long long offsets, int32_t columns, int32_t rows, int32_t dstStride) {
  if (columns <= 0 || rows <= 0) return;
  long long next = 0;
  for (long long r = 0; r < rows; ++r)
    for (long long c = 0; c < columns; ++c) {
      // Offsets are signed byte distances, read one after another across rows with no gap.
      const auto o = int32_t(word_at(offsetMem, offsets + 4 * next++));
      // The whole word is read before any byte of it is written.
      put_word(out, dst + r * dstStride + 4 * c, word_at(in, base + o));
    }
}

void displace(Bytes& out, long long dst, const Bytes& in, long long base,
              const std::vector<int32_t>& offsets, int32_t columns, int32_t rows,
              int32_t dstStride) {
  Bytes offsetMem(offsets.size() * 4);
  for (size_t i = 0; i < offsets.size(); ++i)
    put_word(offsetMem, 4 * (long long)i, uint32_t(offsets[i]));
  displace(out, dst, in, base, offsetMem, 0, columns, rows, dstStride);
}

// One group of four pixels as its twelve bytes.
static void pack_group(const uint32_t p[4], unsigned char out[12]) {
  // Twelve bytes hold three per pixel, but the top byte of each of the first three pixels is ORed
  // into the next pixel's lowest byte. The fourth pixel's top byte is dropped.
  const uint32_t b[12] = {byte(p[0], 0),
                          byte(p[0], 1),
                          byte(p[0], 2),
                          byte(p[0], 3) | byte(p[1], 0),
                          byte(p[1], 1),
                          byte(p[1], 2),
                          byte(p[1], 3) | byte(p[2], 0),
                          byte(p[2], 1),
                          byte(p[2], 2),
                          byte(p[2], 3) | byte(p[3], 0),
                          byte(p[3], 1),
                          byte(p[3], 2)};
  for (int k = 0; k < 12; ++k) out[k] = (unsigned char)b[k];
}

// Leftover pixels are not skipped in the source, as groups run on without a break: 7 pixels by 2
// rows make 2 groups, read from pixels 0 to 7.
static long long rgb24_groups(int32_t count, int32_t rows) {
  return count < 4 || rows <= 0 ? 0 : (long long)(count / 4) * rows;
}

void rgb24(Bytes& out, long long dst, const Pixels& src, int32_t count, int32_t rows) {
  for (long long g = 0; g < rgb24_groups(count, rows); ++g)
    pack_group(&src[size_t(4 * g)], &out[size_t(dst + 12 * g)]);
}

void rgb24(Bytes& mem, long long dst, long long src, int32_t count, int32_t rows) {
  for (long long g = 0; g < rgb24_groups(count, rows); ++g) {
    // The four words are copied out before packing, so the destination may overlap the group being
    // read.
    const uint32_t p[4] = {word_at(mem, src + 16 * g), word_at(mem, src + 16 * g + 4),
                           word_at(mem, src + 16 * g + 8), word_at(mem, src + 16 * g + 12)};
    pack_group(p, &mem[size_t(dst + 12 * g)]);
  }
}

// Swaps bytes 0 and 2 and clears byte 3: 0x44112233 becomes 0x00332211.
uint32_t decode_rgb(uint32_t v) {
  return with_byte(with_byte(with_byte(0, 0, byte(v, 2)), 1, byte(v, 1)), 2, byte(v, 0));
}

}  // namespace model

namespace model {

// Close to a division by three, but rounded down: a sum of 765 gives 254, and 3 gives 0.
static uint32_t grey(uint32_t s) { return (s * 21845u) >> 16; }
// Moves c towards the grey g; level 0 gives g itself. With c 200, g 100 and level 128 the result
// is 100 + 50 = 150.
static uint32_t pull_byte(uint32_t c, uint32_t g, uint32_t level) {
  const int prod = (int(c) - int(g)) * int(level);
  const int fl = prod >= 0 ? prod / 256 : -((-prod + 255) / 256);  // floor
  return uint32_t(int(g) + fl);
}

void monotone(Pixels& mem, Index at, uint32_t level, int32_t count, Path path) {
  const uint32_t L = std::min(level, 255u);
  const int32_t reach = path == Path::Plain ? count : count / 2 * 2;
  for (int32_t i = 0; i < reach; ++i) {
    uint32_t& p = mem[size_t(at + i)];
    const uint32_t g = grey(byte(p, 0) + byte(p, 1) + byte(p, 2));
    uint32_t r = p;
    for (int k = 0; k < 3; ++k) r = with_byte(r, k, pull_byte(byte(p, k), g, L));
    // Byte 3 differs by path: Sse pulls it towards a grey made from itself, Mmx towards the colour
    // grey, and Plain leaves it.
    if (path == Path::Sse) r = with_byte(r, 3, pull_byte(byte(p, 3), grey(3 * byte(p, 3)), L));
    if (path == Path::Mmx) r = with_byte(r, 3, pull_byte(byte(p, 3), g, L));
    p = r;
  }
}

void blur(Pixels& mem, Index dst, Index src, int32_t width, int32_t height, bool mmx) {
  if (height < 3 || width < 1) return;
  for (Index r = 1; r <= height - 2; ++r)
    for (Index x = 0; x < width; ++x) {
      const Index i = r * width + x;
      // The side neighbours are not held to the row: at x = 0 the left one is the last pixel of
      // the row before. Only the first and last rows are left unwritten.
      const uint32_t n[4] = {mem[size_t(src + i - 1)], mem[size_t(src + i + 1)],
                             mem[size_t(src + i - width)], mem[size_t(src + i + width)]};
      uint32_t& d = mem[size_t(dst + i)];
      uint32_t out = d;
      for (int k = 0; k < (mmx ? 4 : 3); ++k)
        out =
            with_byte(out, k, (byte(n[0], k) + byte(n[1], k) + byte(n[2], k) + byte(n[3], k)) / 4);
      d = out;
    }
}

void noise(Pixels& mem, Index dst, Index src, bool subtract, int32_t amplitude, int32_t width,
           int32_t height, const std::vector<int>& values, bool mmx) {
  if (!mmx || amplitude == 0) return;
  // The threshold an accumulator must pass before it adds noise: amplitude 55 gives t = 200.
  const uint32_t v = 255u - uint32_t(amplitude);
  const int t = int(byte(v, 0)), t3 = int(byte(v, 2));
  int a = 0, a3 = 0;
  for (Index row = 0; row < height; ++row) {
    // One value serves a whole row, so values needs at least height entries. With 15 bits kept,
    // byte 2 is 0, a3 stays 0 and byte 3 passes through unchanged.
    const uint32_t r = uint32_t(values[size_t(row)]) & 0x7FFF;
    for (Index x = 0; x < width; x += 2) {
      const int n = std::max(a - t, 0), n3 = std::max(a3 - t3, 0);
      for (Index k = x; k < std::min<Index>(x + 2, width); ++k) {
        const uint32_t s = mem[size_t(src + row * width + k)];
        uint32_t out = 0;
        for (int b = 0; b < 4; ++b) {
          const int amount = b == 3 ? n3 : n;
          const int value = subtract ? std::max(int(byte(s, b)) - amount, 0)
                                     : std::min(int(byte(s, b)) + amount, 255);
          out = with_byte(out, b, uint32_t(value));
        }
        mem[size_t(dst + row * width + k)] = out;
      }
      // Updated after each pair and carried into the next row. With t = 200 and a low byte of 120,
      // a runs 0, 120, 240, 104 and n runs 0, 0, 40, 0.
      a = (a + int(byte(r, 0))) % 256;
      a3 = (a3 + int(byte(r, 2))) % 256;
    }
  }
}

void slice_noise(Pixels& mem, Index at, int32_t amplitude, int32_t width, int32_t height,
                 const std::vector<int>& values) {
  if (amplitude <= 0 || amplitude > width) return;
  for (Index k = 0; k < height; ++k) {
    // Values are used from the end: the first stored row takes values[height - 1].
    const long long r = values[size_t(height - 1 - k)] & 0x7FFF;
    // Gives a shift from -amplitude to amplitude - 1: amplitude 3 and r = 10 give 4 - 3 = 1, one
    // pixel to the right.
    const long long o = r % (2LL * amplitude) - amplitude;
    // The shift reads from this copy, as writing in place would overwrite pixels still needed;
    // places with no source pixel become 0.
    const Pixels old(mem.begin() + at + k * width, mem.begin() + at + (k + 1) * width);
    for (Index x = 0; x < width; ++x) {
      const Index from = x - o;
      mem[size_t(at + k * width + x)] = from >= 0 && from < width ? old[size_t(from)] : 0;
    }
  }
}

}  // namespace model
