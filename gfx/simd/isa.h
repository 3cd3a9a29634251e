/* SPDX-License-Identifier: MIT */
// The instruction-set ladder, and the one place that decides it. The build
// names a rung (GFX_ISA_AVX2, GFX_ISA_SSE2, GFX_ISA_MMX, GFX_ISA_NEON, or
// none), and this header turns it into the lanes the rest of the library may
// use:
//
//   GFX_LANES_256  256-bit lanes (V256), masked stores        AVX2
//   GFX_LANES_128  128-bit SSE2 lanes (V128), streaming       SSE2 and up
//                  stores
//   GFX_LANES_64   64-bit MMX lanes (V64) on the MMX paths,   MMX: the 32-bit floor
//                  the integer SSE instructions on MMX
//                  registers (S64) on the integer-SSE paths
//   GFX_LANES_NEON 128-bit NEON lanes (V128), plain stores    AArch64
//   (none)         pixels in general registers (Px, Pair)     any processor
//
// GFX_LANES_128 names the SSE2 instructions, which the NEON rung has not;
// GFX_HAS_V128 says that there is a V128 at all (SSE2 or NEON), for code
// written over the lane type alone.
//
// On the 128- and 256-bit rungs every path may use the lanes: the host that
// runs them has SSE2 (or, on AArch64, NEON) whatever the switches say. On the MMX rung the switches
// are the host's word for what the processor has, so each path keeps to its
// own: plain paths to the general registers, MMX paths to MMX, and the
// integer SSE instructions only on the paths that sseEnabled selects.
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
#elif defined(GFX_ISA_MMX)
#if !defined(__i386__) || !defined(__MMX__) || defined(__SSE__)
#error "the MMX rung is for 32-bit x86 built for the Pentium MMX (-march=pentium-mmx)"
#endif
#define GFX_LANES_64 1
#include <mmintrin.h>
#elif defined(GFX_ISA_NEON)
#if !defined(__aarch64__) || !defined(__ARM_NEON)
#error "the NEON rung is for AArch64"
#endif
#define GFX_LANES_NEON 1
#include <arm_neon.h>
#endif

// The rungs with a 128-bit lane type, V128.
#if defined(GFX_LANES_128) || defined(GFX_LANES_NEON)
#define GFX_HAS_V128 1
#endif

// The rungs whose lanes have 16-bit word lanes beside them (words.h).
#if defined(GFX_HAS_V128) || defined(GFX_LANES_64)
#define GFX_HAS_WORDS 1
#endif

namespace gfx::simd {

// Releases the MMX state. On the MMX rung the wide paths use the MMX
// registers; on the others they do not, but a host that did before the call
// sees the state released exactly where an export promises it, on every
// x86 rung: the release is a real EMMS. Other processors have no MMX state,
// and the release is nothing.
inline void emms() {
#if defined(__i386__) || defined(__x86_64__)
  __asm__ __volatile__("emms");
#endif
}

// Orders the streaming stores before the stores that follow. Only the paths
// that may stream call it: on the MMX rung, the integer-SSE ones. The NEON
// rung never streams (its lanes take plain stores), so it has no fence.
inline void store_fence() {
#if defined(GFX_LANES_128)
  _mm_sfence();
#elif defined(GFX_LANES_64)
  __asm__ __volatile__("sfence" ::: "memory");
#endif
}

// Asks for the cache line at p ahead of its use; the same paths only.
inline void prefetch([[maybe_unused]] const void* p) {
#if defined(GFX_LANES_128)
  _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
#elif defined(GFX_LANES_64)
  __asm__ __volatile__("prefetcht0 %0" ::"m"(*static_cast<const char*>(p)));
#endif
}

}  // namespace gfx::simd
