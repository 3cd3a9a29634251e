/* SPDX-License-Identifier: MIT */
// The top of the instruction-set ladder, and the one place that decides it.
// The build names a rung (GFX_ISA_AVX2, GFX_ISA_SSE2, or neither), and this
// header turns it into the lanes the rest of the library may use:
//
//   GFX_LANES_256  256-bit lanes (V256), masked stores        AVX2
//   GFX_LANES_128  128-bit lanes (V128), streaming stores     SSE2 and up
//   (neither)      pixels in general registers (Px, Pair)     any processor
//
// The rule: intrinsics and inline assembly appear only under gfx/simd/. A
// family's file writes its kernels over the lane types (lanes.h, words.h)
// and the span drivers (span.h), or calls the kernels of the header named
// for it here. Adding an instruction set means a rung here and its lane
// definitions beside the others, and no edit in any family's file.
#pragma once

#if defined(GFX_ISA_AVX2)
#define GFX_LANES_256 1
#define GFX_LANES_128 1
#include <immintrin.h>
#elif defined(GFX_ISA_SSE2)
#define GFX_LANES_128 1
#include <emmintrin.h>
#endif

namespace gfx::simd {

// Releases the MMX state. The kernels never use the MMX registers, but a
// host that did before the call sees the state released exactly where an
// export promises it, on every rung: the release is a real EMMS.
inline void emms() {
#if defined(__i386__) || defined(__x86_64__)
  __asm__ __volatile__("emms");
#endif
}

// Orders the streaming stores before the stores that follow.
inline void store_fence() {
#if defined(GFX_LANES_128)
  _mm_sfence();
#endif
}

// Asks for the cache line at p ahead of its use.
inline void prefetch([[maybe_unused]] const void* p) {
#if defined(GFX_LANES_128)
  _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
#endif
}

}  // namespace gfx::simd
