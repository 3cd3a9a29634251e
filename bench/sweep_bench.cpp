// SPDX-License-Identifier: MIT
// The span-size sweep: add, blend, fill and copy from 64 to 16M pixels, gfx
// beside its peers, for the plots of throughput against span size. The
// peers work on rows of up to 1024 pixels, as many rows as make the span.
// They are named Sweep... so that the default run can leave them out.
#include <gfx/gfx.h>
#include <libyuv.h>
#include <pixman.h>

#include <algorithm>
#include <cstring>

#include "bench.h"

using namespace gfxbench;

namespace {

// Inputs and sizes for one span. A vector call such as GFXAddBMP takes the span whole through n;
// the row-based peers take it as w by rows through in() and out(). 64 pixels give w = 64 and rows
// = 1; 1 << 20 give 1024 by 1024. Sizes must be above zero, since rows divides by w, and above
// 1024 must be multiples of it, or w * rows falls short of the n that the throughput is counted
// from.
struct Sweep {
  std::vector<uint32_t> a, b, dst;
  // The order matters: members are initialised as declared, w from n and rows from both.
  int n, w, rows;
  explicit Sweep(benchmark::State& state)
      : a(pixels(size_t(state.range(0)), 1)),
        b(pixels(size_t(state.range(0)), 2)),
        dst(pixels(size_t(state.range(0)), 3)),
        n(int(state.range(0))),
        w(std::min(n, 1024)),
        rows(n / w) {}
  const uint8_t* in(const std::vector<uint32_t>& v) const {
    return reinterpret_cast<const uint8_t*>(v.data());
  }
  uint8_t* out() { return reinterpret_cast<uint8_t*>(dst.data()); }
};

// Buffers are allocated and filled before the timed loop, and each iteration gets the same Sweep,
// so an operation that reads dst works on its own previous result.
template <class F>
void sweep(benchmark::State& state, F f) {
  Sweep s(state);
  for (auto _ : state) {
    f(s);
    benchmark::ClobberMemory();
  }
  // Counts the n * 4 bytes of the destination only, whatever the operation reads, so that the
  // curves compare.
  bytes_per_iter(state, size_t(s.n) * 4);
}

// Does not go through sweep() because the image wrappers must be made outside the timed loop. They
// borrow the vectors' memory, so s has to outlive both.
void pixman_add(benchmark::State& state) {
  Sweep s(state);
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, s.w, s.rows, s.dst.data(), s.w * 4);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, s.w, s.rows, s.a.data(), s.w * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_ADD, src, nullptr, dst, 0, 0, 0, 0, 0, 0, s.w, s.rows);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  bytes_per_iter(state, size_t(s.n) * 4);
}

}  // namespace

static void SweepAdd_gfx(benchmark::State& state) {
  GFXEnableMMX(1);
  sweep(state, [](Sweep& s) { GFXAddBMP(s.dst.data(), s.a.data(), s.n); });
}
BENCHMARK(SweepAdd_gfx)->Apply(sweep_sizes);

static void SweepAdd_gfxplain(benchmark::State& state) {
  GFXEnableMMX(0);
  sweep(state, [](Sweep& s) { GFXAddBMP(s.dst.data(), s.a.data(), s.n); });
  // The switch outlives this function, so it is turned back on for the benchmarks that run later.
  GFXEnableMMX(1);
}
BENCHMARK(SweepAdd_gfxplain)->Apply(sweep_sizes);

static void SweepAdd_libyuv(benchmark::State& state) {
  sweep(state, [](Sweep& s) {
    // dst is both second source and output, so the sum builds up in place.
    libyuv::ARGBAdd(s.out(), s.w * 4, s.in(s.a), s.w * 4, s.out(), s.w * 4, s.w, s.rows);
  });
}
BENCHMARK(SweepAdd_libyuv)->Apply(sweep_sizes);

static void SweepAdd_pixman(benchmark::State& state) { pixman_add(state); }
BENCHMARK(SweepAdd_pixman)->Apply(sweep_sizes);

static void SweepBlend_gfxsse(benchmark::State& state) {
  GFXEnableSSE(1);
  sweep(state, [](Sweep& s) {
    GFXBlendBMP(s.dst.data(), s.a.data(), s.b.data(), 0x80808080, 0x7F7F7F7F, s.n);
  });
  GFXEnableSSE(0);
}
BENCHMARK(SweepBlend_gfxsse)->Apply(sweep_sizes);

static void SweepBlend_gfxmmx(benchmark::State& state) {
  // SSE goes off first, so that a setting left by an earlier benchmark cannot decide the path.
  GFXEnableSSE(0);
  GFXEnableMMX(1);
  sweep(state, [](Sweep& s) {
    GFXBlendBMP(s.dst.data(), s.a.data(), s.b.data(), 0x80808080, 0x7F7F7F7F, s.n);
  });
}
BENCHMARK(SweepBlend_gfxmmx)->Apply(sweep_sizes);

// At 127/256, as in Blend_libyuvmix.
static void SweepBlend_libyuv(benchmark::State& state) {
  sweep(state, [](Sweep& s) {
    // 127 is the second source's share of 256: a weighs 129/256 and b 127/256, close to the 128
    // and 127 per channel given to GFXBlendBMP.
    libyuv::ARGBInterpolate(s.in(s.a), s.w * 4, s.in(s.b), s.w * 4, s.out(), s.w * 4, s.w, s.rows,
                            127);
  });
}
BENCHMARK(SweepBlend_libyuv)->Apply(sweep_sizes);

static void SweepFill_gfx(benchmark::State& state) {
  GFXEnableMMX(1);
  sweep(state, [](Sweep& s) { GFXFill(s.dst.data(), 0x11223344, s.n); });
}
BENCHMARK(SweepFill_gfx)->Apply(sweep_sizes);

static void SweepFill_stdfill(benchmark::State& state) {
  sweep(state, [](Sweep& s) { std::fill_n(s.dst.data(), s.n, 0x11223344u); });
}
BENCHMARK(SweepFill_stdfill)->Apply(sweep_sizes);

static void SweepFill_memset(benchmark::State& state) {
  // memset repeats a single byte, so pixels become 0x44444444 rather than 0x11223344; the bytes
  // written are as many.
  sweep(state, [](Sweep& s) { std::memset(s.dst.data(), 0x44, size_t(s.n) * 4); });
}
BENCHMARK(SweepFill_memset)->Apply(sweep_sizes);

static void SweepFill_pixman(benchmark::State& state) {
  // pixman_fill takes its stride in 32-bit words, hence s.w and not s.w * 4; the 32 is bits per
  // pixel.
  sweep(state, [](Sweep& s) { pixman_fill(s.dst.data(), s.w, 32, 0, 0, s.w, s.rows, 0x11223344); });
}
BENCHMARK(SweepFill_pixman)->Apply(sweep_sizes);

static void SweepCopy_gfx(benchmark::State& state) {
  GFXEnableSSE(0);
  sweep(state, [](Sweep& s) { GFXSIMDBlit(s.dst.data(), s.a.data(), s.n); });
}
BENCHMARK(SweepCopy_gfx)->Apply(sweep_sizes);

static void SweepCopy_gfxsse(benchmark::State& state) {
  GFXEnableSSE(1);
  sweep(state, [](Sweep& s) { GFXSIMDBlit(s.dst.data(), s.a.data(), s.n); });
  // Off again, since SweepCopy_gfx and others measure with SSE disabled.
  GFXEnableSSE(0);
}
BENCHMARK(SweepCopy_gfxsse)->Apply(sweep_sizes);

static void SweepCopy_memcpy(benchmark::State& state) {
  sweep(state, [](Sweep& s) { std::memcpy(s.dst.data(), s.a.data(), size_t(s.n) * 4); });
}
BENCHMARK(SweepCopy_memcpy)->Apply(sweep_sizes);

static void SweepCopy_libyuv(benchmark::State& state) {
  sweep(state,
        [](Sweep& s) { libyuv::ARGBCopy(s.in(s.a), s.w * 4, s.out(), s.w * 4, s.w, s.rows); });
}
BENCHMARK(SweepCopy_libyuv)->Apply(sweep_sizes);

static void SweepCopy_ntcopy(benchmark::State& state) {
  sweep(state, [](Sweep& s) { stream_copy(s.dst.data(), s.a.data(), size_t(s.n)); });
}
BENCHMARK(SweepCopy_ntcopy)->Apply(sweep_sizes);
