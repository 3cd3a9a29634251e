// SPDX-License-Identifier: MIT
// Blur: the mean of each pixel's four neighbours.
#include "gfx/frame/checked.h"
#include "gfx/frame/switches.h"
#include "gfx/gfx.h"
#include "gfx/simd/filters.h"
#include "gfx/simd/lanes.h"
#include "gfx/simd/span.h"

using namespace gfx::simd;

extern "C" {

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
    auto mean = [=](auto lane, size_t i) {
      using V = decltype(lane);
      return mean4_u8(V::load(src + i - 1), V::load(src + i + 1), V::load(src + i - w),
                      V::load(src + i + w));
    };
    auto wide_body = [=](auto lane, size_t i) { mean(lane, i).store(dst + i); };
    auto plain_body = [=](auto lane, size_t i) {
      merge_byte3(mean(lane, i), decltype(lane)::load(dst + i)).store(dst + i);
    };
    // Any overlap of source and destination takes the order pixel by pixel.
    const bool inPlace = overlap(dst, src, 4 * w * size_t(height));
    if (wide && inPlace)
      walk_span(Lanes<Narrowest<Wide>>{}, end, wide_body, first);
    else if (wide)
      walk_span(Wide{}, end, wide_body, first);
    else if (inPlace)
      walk_span(Lanes<Px>{}, end, plain_body, first);
    else
      walk_span(Plain{}, end, plain_body, first);
  }
  if (wide) gfx::frame::release_unless_locked();
}

}  // extern "C"
