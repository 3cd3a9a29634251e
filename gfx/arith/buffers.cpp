// SPDX-License-Identifier: MIT
// Two spans combined pixel by pixel, or one span scaled by a per-byte factor.
// The wide add and subtract work in groups of four and the scaling exports
// in pairs, from the start of the span; pixels after the last whole group or
// pair are neither read nor written. The plain add and subtract reach every
// pixel but never write byte 3.
#include "gfx/frame/pixel.h"
#include "gfx/frame/switches.h"
#include "gfx/gfx.h"
#include "gfx/simd/lanes.h"
#include "gfx/simd/span.h"
#include "gfx/simd/words.h"

namespace gfx::arith {
namespace {

using namespace gfx::simd;

// One pass with the operation fixed at compile time (each a lambda of its
// own type), on either path: `wide` combines lanes of (d, s) in groups, and
// `plain` combines lanes of (d, s) too, for every pixel. The plain path is
// defined one pixel at a time in increasing order; its lanes give the same
// result except where the destination lies a few pixels ahead of the source
// and would read what the order one pixel at a time writes first: there it
// goes one pixel at a time.
template <class Wide, class Plain>
void buffer_op(uint32_t* dst, const uint32_t* src, int32_t count, Wide wide, Plain plain) {
  if (count <= 0) return;
  if (!frame::mmx_on()) {
    auto body = [&](auto lane, size_t i) {
      using V = decltype(lane);
      plain(V::load(dst + i), V::load(src + i)).store(dst + i);
    };
    if (just_ahead(dst, src, kPlainBytes))
      walk_span(Lanes<Px>{}, size_t(count), body);
    else
      walk_span(simd::Plain{}, size_t(count), body);
    return;
  }
  const size_t groups = size_t(count) / 4;
  if (groups == 0) return;  // no group: no wide instruction runs at all
  map_span(dst, groups * 4, wide, dst, src);
  frame::release_mmx_state();
}

// The scaling exports have only a wide path, on whole pairs.
template <class Op>
void scaled_pairs(uint32_t* dst, const uint32_t* src, int32_t count, Op op) {
  if (count >= 2) map_span(dst, size_t(count) & ~size_t{1}, op, dst, src);
}

// (s * f) >> 8; the old destination plays no part, so it is no source (and
// a long one that is not src streams). With the switch clear it does
// nothing at all.
void scale(uint32_t* dst, const uint32_t* src, uint32_t factor, int32_t count) {
  if (!frame::mmx_on()) return;
  if (count >= 2)
    map_span(
        dst, size_t(count) & ~size_t{1},
        [factor](auto s) { return scale_u8(s, decltype(s)::splat(factor)); }, src);
  frame::release_unless_locked();
}

}  // namespace

}  // namespace gfx::arith

using namespace gfx::arith;
using gfx::frame::release_mmx_state;

extern "C" {

GFX_API void GFXAddBMP(uint32_t* dst, const uint32_t* src, int32_t count) {
  buffer_op(
      dst, src, count, [](auto d, auto s) { return adds_u8(d, s); },
      [](auto d, auto s) { return merge_byte3(adds_u8(d, s), d); });
}

GFX_API void GFXSubBMP(uint32_t* dst, const uint32_t* src, int32_t count) {
  buffer_op(
      dst, src, count, [](auto d, auto s) { return subs_u8(d, s); },
      [](auto d, auto s) { return merge_byte3(subs_u8(d, s), d); });
}

// src - dst.
GFX_API void GFXXSubBMP(uint32_t* dst, const uint32_t* src, int32_t count) {
  buffer_op(
      dst, src, count, [](auto d, auto s) { return subs_u8(s, d); },
      [](auto d, auto s) { return merge_byte3(subs_u8(s, d), d); });
}

// d + ((s * f) >> 8), the scaled byte rounded down before the sum saturates.
// With the switch clear the scaling exports do nothing at all.
GFX_API void GFXAddBMPScaling(uint32_t* dst, const uint32_t* src, uint32_t factor, int32_t count) {
  if (!gfx::frame::mmx_on()) return;
  scaled_pairs(dst, src, count, [factor](auto d, auto s) {
    return adds_u8(d, scale_u8(s, decltype(s)::splat(factor)));
  });
  release_mmx_state();  // at every exit, whatever the count
}

// One operation under two names.
GFX_API void GFXBlacken(uint32_t* dst, const uint32_t* src, uint32_t factor, int32_t count) {
  scale(dst, src, factor, count);
}

GFX_API void GFXWhiten(uint32_t* dst, const uint32_t* src, uint32_t factor, int32_t count) {
  scale(dst, src, factor, count);
}

// Every source pixel that is not 0 (all 32 bits) replaces the destination
// pixel; no switch is read and the MMX state is never touched.
GFX_API void GFXOverlay(uint32_t* dst, const uint32_t* src, int32_t count) {
  if (count <= 0) return;
  map_span<Plain>(
      dst, size_t(count), [](auto d, auto s) { return nonzero_else(s, d); }, dst, src);
}

}  // extern "C"
