// SPDX-License-Identifier: MIT
// Run and rectangle copies. Bytes move unchanged, byte 3 included.
#include <cstring>

#include "gfx/frame/switches.h"
#include "gfx/gfx.h"
#include "gfx/simd/memory.h"
#include "gfx/simd/span.h"

namespace gfx::transfer {
namespace {

using namespace gfx::simd;

// Ordinary stores. Overlapping runs, the same run included, copy as if
// through a buffer.
void copy_run(void* dst, const void* src, size_t count) {
  if (overlap(dst, src, count * 4))
    std::memmove(dst, src, count * 4);
  else
    copy_bytes(dst, src, count * 4);
}

// Streaming stores that bypass the caches.
void stream_run(void* dst, const void* src, size_t count) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  if (overlap(d, s, count * 4))
    std::memmove(d, s, count * 4);  // overlapping: streaming gains nothing
  else
    stream_copy<SseWide>(d, s, count * 4);
}

// Row by row from row 0, each row at its own byte distance. The pointers
// move only to rows that are copied.
void copy_rows(void* dst, const void* src, int32_t width, int32_t height, int32_t dstStride,
               int32_t srcStride) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  const size_t bytes = size_t(width) * 4;
  // Rows that together outgrow the caches stream (or take the string copy,
  // where the wide lanes may not stream), unless the destination's rows
  // share memory with the source's (a row could then read what an earlier
  // one streamed); fenced once at the end.
  const bool apart = !rows_overlap(d, dstStride, s, srcStride, bytes, size_t(height));
  const bool stream = apart && bytes * size_t(height) >= kLongSpanBytes;
  // Rows apart from the source's, short enough to stay in the caches, copy
  // in 16- or 32-byte lanes here, where every path has them: a call a row
  // would cost more than a short row. Elsewhere each row is a call.
  constexpr bool kLanes = widest_bytes(Plain{}) >= 16;
  const bool inline_rows = kLanes && apart && !stream && bytes < kStringBytes;
  auto lanes = [&](auto lane, size_t i) {
    using V = decltype(lane);
    V::load(s + 4 * i).store(d + 4 * i);
  };
  for (int32_t r = 0;;) {
    if (stream)
      stream_lines(d, s, bytes);
    else if (inline_rows)
      walk_span(Plain{}, size_t(width), lanes);
    else
      copy_run(d, s, size_t(width));
    if (++r == height) break;
    d += dstStride;
    s += srcStride;
  }
  if (stream && streams(Wide{})) store_fence();
}

}  // namespace
}  // namespace gfx::transfer

using namespace gfx::transfer;

extern "C" {

GFX_API void GFXSIMDBlit(uint32_t* dst, const uint32_t* src, int32_t count) {
  if (count <= 0) return;  // touches nothing, the MMX state included
  if (gfx::frame::sse_on())
    stream_run(dst, src, size_t(count));
  else
    copy_run(dst, src, size_t(count));
  gfx::frame::release_mmx_state();
}

GFX_API void GFXSIMDBlit2(void* dst, const void* src, int32_t width, int32_t height,
                          int32_t dstStride, int32_t srcStride) {
  // An empty rectangle copies nothing, even when both sizes are negative.
  if (width > 0 && height > 0) {
    if (dstStride == srcStride && int64_t{srcStride} == 4 * int64_t{width})
      copy_run(dst, src, size_t(width) * size_t(height));  // rows without gaps: one run
    else
      copy_rows(dst, src, width, height, dstStride, srcStride);
  }
  gfx::frame::release_mmx_state();
}

}  // extern "C"
