// Run and rectangle copies. Bytes move unchanged, byte 3 included.
#include <cstring>

#include "gfx/frame/switches.h"
#include "gfx/gfx.h"
#include "gfx/simd/vec.h"

namespace gfx::transfer {
namespace {

using namespace gfx::simd;

// Ordinary stores. Overlapping runs, the same run included, copy as if
// through a buffer.
void CopyRun(void* dst, const void* src, size_t count) {
  if (overlap(dst, src, count * 4))
    std::memmove(dst, src, count * 4);
  else
    std::memcpy(dst, src, count * 4);
}

// Streaming stores that bypass the caches: ordinary stores up to a
// destination aligned for the widest lane, then aligned non-temporal stores
// with the source prefetched ahead (never past its end), then ordinary
// stores for what is left.
void StreamRun(void* dst, const void* src, size_t count) {
  auto* d = static_cast<unsigned char*>(dst);
  const auto* s = static_cast<const unsigned char*>(src);
  const size_t bytes = count * 4;
  if (overlap(d, s, bytes)) {
    std::memmove(d, s, bytes);  // overlapping: streaming gains nothing
    return;
  }
  size_t head = (kWideBytes - reinterpret_cast<uintptr_t>(d) % kWideBytes) % kWideBytes;
  if (head > bytes) head = bytes;
  std::memcpy(d, s, head);
  size_t i = head;
#if defined(GFX_ISA_SSE2) || defined(GFX_ISA_AVX2)
  constexpr size_t kAhead = 512;  // bytes of source fetched ahead of the copy
  for (; bytes - i >= 64; i += 64) {
    if (bytes - i >= 64 + kAhead)
      _mm_prefetch(reinterpret_cast<const char*>(s + i + kAhead), _MM_HINT_T0);
    for (size_t k = 0; k < 64; k += kWideBytes) WideLane::load(s + i + k).stream(d + i + k);
  }
  _mm_sfence();
#endif
  std::memcpy(d + i, s + i, bytes - i);
}

// Row by row from row 0, each row at its own byte distance.
void CopyRows(void* dst, const void* src, int32_t width, int32_t height, int32_t dstStride,
              int32_t srcStride) {
  auto d = reinterpret_cast<uintptr_t>(dst);
  auto s = reinterpret_cast<uintptr_t>(src);
  for (int32_t r = 0; r < height; ++r) {
    CopyRun(reinterpret_cast<void*>(d), reinterpret_cast<const void*>(s), size_t(width));
    d += uintptr_t(intptr_t{dstStride});
    s += uintptr_t(intptr_t{srcStride});
  }
}

}  // namespace
}  // namespace gfx::transfer

using namespace gfx::transfer;

extern "C" {

GFX_API void GFXSIMDBlit(uint32_t* dst, const uint32_t* src, int32_t count) {
  if (count <= 0) return;  // touches nothing, the MMX state included
  if (gfx::frame::sse_on())
    StreamRun(dst, src, size_t(count));
  else
    CopyRun(dst, src, size_t(count));
  gfx::frame::release_mmx_state();
}

GFX_API void GFXSIMDBlit2(void* dst, const void* src, int32_t width, int32_t height,
                          int32_t dstStride, int32_t srcStride) {
  // An empty rectangle copies nothing, even when both sizes are negative.
  if (width > 0 && height > 0) {
    if (dstStride == srcStride && int64_t{srcStride} == 4 * int64_t{width})
      CopyRun(dst, src, size_t(width) * size_t(height));  // rows without gaps: one run
    else
      CopyRows(dst, src, width, height, dstStride, srcStride);
  }
  gfx::frame::release_mmx_state();
}

}  // extern "C"
