// SPDX-License-Identifier: MIT
// Noise from the C runtime's rand, which the library never seeds: a host's
// srand makes the noise repeatable. Each value is reduced to 0..32767.
//
// No table limits the height: one value is drawn per row, in row order,
// with the same formulas at any height.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx/frame/checked.h"
#include "gfx/frame/pixel.h"
#include "gfx/frame/switches.h"
#include "gfx/gfx.h"
#include "gfx/simd/lanes.h"
#include "gfx/simd/span.h"

namespace {

uint32_t draw() { return static_cast<uint32_t>(std::rand()) & 0x7FFF; }

enum class Sign { Add, Sub };

// The grey sawtooth: each row draws a step; after every pair of pixels the
// accumulator climbs by it, modulo 256, without resetting between rows, and
// the part above the threshold is added to (or taken from) the channels.
// Byte 3 follows the same rule with its own accumulator and threshold, which
// keeps it unchanged for values below 65536.
void sawtooth(Sign sign, uint32_t* dst, const uint32_t* src, int32_t amplitude, int32_t width,
              int32_t height) {
  using namespace gfx::simd;
  if (!gfx::frame::mmx_on() || amplitude == 0) return;  // nothing drawn or written
  GFX_CHECK(image(sign == Sign::Add ? "GFXAddNoise" : "GFXSubNoise", dst, width, height));
  GFX_CHECK(image(sign == Sign::Add ? "GFXAddNoise" : "GFXSubNoise", src, width, height));
  const uint32_t v = 255u - uint32_t(amplitude);
  const unsigned t = gfx::byte_of(v, 0), t3 = gfx::byte_of(v, 2);
  unsigned a = 0, a3 = 0;
  constexpr size_t kChunk = 256;  // even, so no pair straddles two chunks
  alignas(32) uint32_t amount[kChunk];
  for (int32_t row = 0; row < height; ++row) {
    const uint32_t r = draw();
    if (width <= 0) continue;  // the row's value is drawn, nothing is written
    const unsigned step = gfx::byte_of(r, 0), step3 = gfx::byte_of(r, 2);
    uint32_t* d = dst + ptrdiff_t{row} * width;
    const uint32_t* s = src + ptrdiff_t{row} * width;
    for (size_t x = 0; x < size_t(width); x += kChunk) {
      const size_t n = std::min(kChunk, size_t(width) - x);
      // Pairs from the row's own first pixel; an odd last pixel is done
      // alone and still advances the accumulator once.
      for (size_t j = 0; j < n; j += 2) {
        const uint32_t amt = gfx::sat_sub(a, t) * 0x010101u | gfx::sat_sub(a3, t3) << 24;
        amount[j] = amt;
        if (j + 1 < n) amount[j + 1] = amt;
        a = (a + step) & 0xFF;
        a3 = (a3 + step3) & 0xFF;
      }
      if (sign == Sign::Add)
        map_span(
            d + x, n, [](auto p, auto m) { return adds_u8(p, m); }, s + x, amount + 0);
      else
        map_span(
            d + x, n, [](auto p, auto m) { return subs_u8(p, m); }, s + x, amount + 0);
    }
  }
  gfx::frame::release_mmx_state();  // always, once past the checks above
}

}  // namespace

extern "C" {

GFX_API void GFXAddNoise(uint32_t* dst, const uint32_t* src, int32_t amplitude, int32_t width,
                         int32_t height) {
  sawtooth(Sign::Add, dst, src, amplitude, width, height);
}

GFX_API void GFXSubNoise(uint32_t* dst, const uint32_t* src, int32_t amplitude, int32_t width,
                         int32_t height) {
  sawtooth(Sign::Sub, dst, src, amplitude, width, height);
}

// Shifts every row sideways in place by its own offset, (r mod 2 *
// amplitude) - amplitude, and clears what the shift uncovers to 0. The
// first value drawn moves the last memory row, the last value the first.
// An amplitude above the width, below 0, or 0 (no range to draw offsets
// from) is refused: nothing is drawn or written.
GFX_API void GFXAddSliceNoise(uint32_t* pixels, int32_t amplitude, int32_t width, int32_t height) {
  if (amplitude < 1 || amplitude > width) return;
  GFX_CHECK(image("GFXAddSliceNoise", pixels, width, height));
  const uint32_t span = 2 * uint32_t(amplitude);  // below 2^32
  for (int32_t i = 0; i < height; ++i) {
    const int64_t o = int64_t{draw() % span} - amplitude;
    uint32_t* row = pixels + ptrdiff_t{height - 1 - i} * width;
    const size_t m = size_t(o < 0 ? -o : o), keep = size_t(width) - m;
    if (o > 0) {
      std::memmove(row + m, row, keep * 4);  // toward the end of the row
      std::memset(row, 0, m * 4);
    } else if (o < 0) {
      std::memmove(row, row + m, keep * 4);  // toward the start
      std::memset(row + keep, 0, m * 4);
    }
  }
}

}  // extern "C"
