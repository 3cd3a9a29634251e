// SPDX-License-Identifier: MIT
// One-bit masks: rows packed back to back with no padding, bit 0 first.
#include "gfx/gfx.h"
#include "gfx/mono/placement.h"

namespace {

using gfx::mono::Effect;

// Takes the effect as a run-time value, which place_rows turns into one template instance before
// its row loop. A mask whose width or height is zero or negative draws nothing.
void draw_mask(uint32_t* pixels, const GFXSize* targetSize, const uint32_t* maskBits,
               const GFXSize* maskSize, const GFXPoint* position, uint32_t color, Effect effect) {
  // The stride is the full mask width even when columns are clipped, since place_rows adds the
  // clipped columns itself: in a 10-pixel-wide mask row 3 starts at bit 30, and with x = -2
  // drawing starts at bit 32.
  const int64_t maskWidth = maskSize->width;
  gfx::mono::place_rows(
      pixels, *targetSize, *position, maskSize->height, maskSize->width, maskBits,
      [maskWidth](int64_t r) { return uint64_t(r * maskWidth); }, effect, color);
}

}  // namespace

extern "C" {

GFX_API void GFXPutMonoBMP(uint32_t* pixels, const GFXSize* targetSize, const uint32_t* maskBits,
                           const GFXSize* maskSize, const GFXPoint* position, uint32_t color) {
  draw_mask(pixels, targetSize, maskBits, maskSize, position, color, Effect::Put);
}

// The colour's byte 3 is dropped before adding, so 0xFF102030 adds 0x00102030.
GFX_API void GFXAddMonoBMP(uint32_t* pixels, const GFXSize* targetSize, const uint32_t* maskBits,
                           const GFXSize* maskSize, const GFXPoint* position, uint32_t color) {
  draw_mask(pixels, targetSize, maskBits, maskSize, position, color, Effect::Add);
}

GFX_API void GFXSubMonoBMP(uint32_t* pixels, const GFXSize* targetSize, const uint32_t* maskBits,
                           const GFXSize* maskSize, const GFXPoint* position, uint32_t color) {
  draw_mask(pixels, targetSize, maskBits, maskSize, position, color, Effect::Sub);
}

}  // extern "C"
