// SPDX-License-Identifier: MIT
// Palette lookup, displacement, 24-bit packing and colour-order conversion.
#include <cstring>

#include "gfx/frame/switches.h"
#include "gfx/gfx.h"
#include "gfx/simd/lanes.h"
#include "gfx/simd/span.h"
#include "gfx/simd/transfer.h"

using namespace gfx::simd;

extern "C" {

// dst[i] = table[byte 0 of src[i]], word by word in order, so dst = src
// remaps in place.
GFX_API void GFXSIMDBlitTable(uint32_t* dst, const uint32_t* src, const uint32_t* table,
                              int32_t count) {
  if (count <= 0) return;
  auto body = [&](auto lane, size_t i) {
    using V = decltype(lane);
    lookup(V::load(src + i), table).store(dst + i);
  };
  // A destination a few words ahead of its source, or one that holds part
  // of the table, must see the words it has just written: one at a time.
  if (just_ahead(dst, src, kWideBytes) ||
      overlap(dst, size_t(count) * 4, table, 256 * sizeof(uint32_t)))
    walk_span(Lanes<Px>{}, size_t(count), body);
  else
    walk_span(GatherLanes{}, size_t(count), body);
}

// Each destination pixel is the 32-bit word at base + its own byte offset;
// the offsets are consumed in order, row after row, one pixel at a time: a
// word read from the destination, or an offset that lies in it, is what the
// pixels before it have left there.
GFX_API void GFXDisplace(uint32_t* dst, const void* base, const int32_t* offsets, int32_t columns,
                         int32_t rows, int32_t dstStride) {
  if (columns <= 0 || rows <= 0) return;
  auto* out = reinterpret_cast<unsigned char*>(dst);
  for (int32_t r = 0; r < rows; ++r) {
    if (r > 0) out += dstStride;  // only to rows that are written
    auto pixel = [&](size_t c) { gather_bytes(base, Px::load(offsets + c)).store(out + 4 * c); };
    auto body = [&](auto lane, size_t c) {
      using V = decltype(lane);
      const V o = V::load(offsets + c);
      if (reads_own_group(base, o, out + 4 * c))
        for (size_t k = 0; k < V::kPixels; ++k) pixel(c + k);
      else
        gather_at(base, offsets + c, lane).store(out + 4 * c);
    };
    // Offsets and row advance together: a row a few words ahead of its
    // offsets would write some of them before they are read.
    if (just_ahead(out, offsets, kDisplaceBytes))
      walk_span(Lanes<Px>{}, size_t(columns), body);
    else
      walk_span(DisplaceLanes{}, size_t(columns), body);
    offsets += columns;
  }
}

// rows * (count / 4) groups of four pixels, taken as one run: twelve bytes
// out for every sixteen in, with no stride between rows.
GFX_API void GFXRGB24(uint8_t* dst, const uint32_t* src, uint32_t reserved, int32_t count,
                      int32_t rows) {
  (void)reserved;
  if (count >= 4 && rows > 0) pack24_run(dst, src, size_t(count / 4) * size_t(rows));
  gfx::frame::release_mmx_state();  // always, also with no whole group
}

// Bytes 0 and 2 exchanged, byte 3 cleared.
GFX_API uint32_t GFXDecodeRGB(uint32_t value) {
  return (value & 0xFF) << 16 | (value & 0xFF00) | (value >> 16 & 0xFF);
}

}  // extern "C"
