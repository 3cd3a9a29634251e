// Monotone and blur.
#include "gfx/frame/checked.h"
#include "gfx/frame/pixel.h"
#include "gfx/frame/switches.h"
#include "gfx/gfx.h"
#include "gfx/simd/vec.h"

using namespace gfx::simd;

extern "C" {

// Pulls every channel toward the pixel's grey: level 0 makes it grey, 255
// keeps nearly all of its colour. The wide paths reach whole pairs only and
// pull byte 3 too: toward its own grey on the SSE path (p3 - 1, or 0), toward
// the pixel's grey on the MMX path. The plain path keeps byte 3.
GFX_API void GFXMonotone(uint32_t* pixels, uint32_t level, int32_t count) {
  const unsigned L = level > 255 ? 255 : level;
  const bool sse = gfx::frame::sse_on();
  if (!sse && !gfx::frame::mmx_on()) {
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t p = pixels[i];
      // (S * 21845) >> 16 by shifts and adds: 21845 = 5 * 17 * 257.
      const unsigned s = gfx::byte_of(p, 0) + gfx::byte_of(p, 1) + gfx::byte_of(p, 2);
      const unsigned s5 = (s << 2) + s, s85 = (s5 << 4) + s5;
      const unsigned g = ((s85 << 8) + s85) >> 16;
      pixels[i] = pull(gfx::byte_of(p, 0), g, L) | pull(gfx::byte_of(p, 1), g, L) << 8 |
                  pull(gfx::byte_of(p, 2), g, L) << 16 | (p & 0xFF000000u);
    }
    return;
  }
  const Byte3 mode = sse ? Byte3::OwnGrey : Byte3::PixelGrey;
  if (count >= 2)
    map_span(
        pixels, size_t(count) & ~size_t{1}, [L, mode](auto p) { return monotone(p, L, mode); },
        pixels);
  gfx::frame::release_mmx_state();  // both wide paths, always
}

// Rows 1 to height - 2 of dst become the mean of each pixel's four
// neighbours in src, taken in element order (the row before's last pixel is
// the first pixel's left neighbour). The MMX path averages byte 3 too; the
// plain path keeps the destination's byte 3. With dst equal to src the pass
// runs in place, left to right and top to bottom, each pixel seeing the ones
// already replaced.
GFX_API void GFXBlur(uint32_t* dst, const uint32_t* src, int32_t width, int32_t height) {
  const bool wide = gfx::frame::mmx_on();
  if (height >= 3 && width >= 1) {
    GFX_CHECK(image("GFXBlur", dst, width, height));
    GFX_CHECK(image("GFXBlur", src, width, height));
    const size_t w = size_t(width), first = w, end = w * size_t(height - 1);
    auto body = [&](auto lane, size_t i) {
      using V = decltype(lane);
      const V mean = mean4_u8(V::load(src + i - 1), V::load(src + i + 1), V::load(src + i - w),
                              V::load(src + i + w));
      (wide ? mean : merge_byte3(mean, V::load(dst + i))).store(dst + i);
    };
    // Any overlap of source and destination takes the order pixel by pixel.
    if (overlap(dst, src, 4 * w * size_t(height)))
      walk(Lanes<Px>{}, end, body, first);
    else
      walk(Wide{}, end, body, first);
  }
  if (wide) gfx::frame::release_unless_locked();
}

}  // extern "C"
