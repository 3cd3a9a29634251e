// SPDX-License-Identifier: MIT
// The weighted blend of two sources: every byte scaled by its own weight
// byte, each product rounded down on its own, only the sum saturating.
#include "gfx/frame/switches.h"
#include "gfx/gfx.h"
#include "gfx/simd/span.h"
#include "gfx/simd/words.h"

// Destinations from this size on are written with streaming stores.
constexpr size_t kStreamBytes = size_t{1} << 20;

extern "C" GFX_API void GFXBlendBMP(uint32_t* dst, const uint32_t* srcA, const uint32_t* srcB,
                                    uint32_t weightA, uint32_t weightB, int32_t count) {
  using namespace gfx::simd;
  const bool sse = gfx::frame::sse_on();
  if (!sse && !gfx::frame::mmx_on()) return;  // no plain path
  auto mix = [weightA, weightB](auto a, auto b) {
    using V = decltype(a);
    return adds_u8(scale_u8(a, V::splat(weightA)), scale_u8(b, V::splat(weightB)));
  };
  if (sse) {
    // Groups of four. A destination larger than the caches is written around
    // them; a smaller one would only be pushed out of the cache it fits in,
    // at a large cost, so it takes ordinary stores (the pixels are the same).
    const size_t n = count >= 4 ? size_t(count) & ~size_t{3} : 0;
    if (n * 4 >= kStreamBytes)
      stream_span<SseWide>(dst, n, mix, srcA, srcB);
    else
      map_span<SseWide>(dst, n, mix, srcA, srcB);
  } else {
    // Pairs, ordinary stores.
    if (count >= 2) map_span(dst, size_t(count) & ~size_t{1}, mix, srcA, srcB);
  }
  gfx::frame::release_mmx_state();  // at every exit, whatever the count
}
