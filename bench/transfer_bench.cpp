// SPDX-License-Identifier: MIT
// Copies and conversions: gfx against memcpy and libyuv. libyuv's
// ARGBColorTable looks up each channel in place (four lookups a pixel where
// gfx makes one), and its ARGBToRGB24 drops the fourth byte where gfx ORs it
// into the next pixel: the same traffic, slightly other work.
#include <gfx/gfx.h>
#include <libyuv.h>

#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "bench.h"
#include "libyuv_held.h"

using namespace gfxbench;

namespace {
constexpr int kRow = 1024;

template <class F>
void run(benchmark::State& state, size_t bytesOut, F f) {
  for (auto _ : state) {
    f();
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, bytesOut);
}
}  // namespace

static void Blit_gfx(benchmark::State& state) {
  auto src = pixels(size_t(state.range(0))), dst = pixels(src.size());
  GFXEnableSSE(0);
  run(state, src.size() * 4, [&] { GFXSIMDBlit(dst.data(), src.data(), int32_t(src.size())); });
}
BENCHMARK(Blit_gfx)->Apply(sizes);

// The streaming copy against a plain loop of non-temporal stores, 32 bytes
// a store where the processor has AVX2, else 16.
static void Blit_gfxstream(benchmark::State& state) {
  auto src = pixels(size_t(state.range(0))), dst = pixels(src.size());
  GFXEnableSSE(1);
  run(state, src.size() * 4, [&] { GFXSIMDBlit(dst.data(), src.data(), int32_t(src.size())); });
  GFXEnableSSE(0);
}
BENCHMARK(Blit_gfxstream)->Apply(sizes);

#if defined(__x86_64__) || defined(__i386__)
namespace {
// n pixels from s to d, which is 32-byte aligned.
__attribute__((target("avx2"))) void ntloop_avx2(uint32_t* d, const uint32_t* s, size_t n) {
  for (size_t i = 0; i + 8 <= n; i += 8)
    _mm256_stream_si256(reinterpret_cast<__m256i*>(d + i),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
  _mm_sfence();
}
__attribute__((target("sse2"))) void ntloop_sse2(uint32_t* d, const uint32_t* s, size_t n) {
  for (size_t i = 0; i + 4 <= n; i += 4)
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
  _mm_sfence();
}
}  // namespace

static void Blit_ntcopy(benchmark::State& state) {
  auto src = pixels(size_t(state.range(0))), dst = pixels(src.size() + 8);
  // From the first pixel of dst on a 32-byte boundary.
  uint32_t* d = dst.data() + (32 - reinterpret_cast<uintptr_t>(dst.data()) % 32) % 32 / 4;
  const auto loop = __builtin_cpu_supports("avx2") ? ntloop_avx2 : ntloop_sse2;
  run(state, src.size() * 4, [&] { loop(d, src.data(), src.size()); });
}
BENCHMARK(Blit_ntcopy)->Apply(sizes);
#endif

static void Blit_memcpy(benchmark::State& state) {
  auto src = pixels(size_t(state.range(0))), dst = pixels(src.size());
  run(state, src.size() * 4, [&] { std::memcpy(dst.data(), src.data(), src.size() * 4); });
}
BENCHMARK(Blit_memcpy)->Apply(sizes);

static void Blit_libyuv(benchmark::State& state) {
  auto src = pixels(size_t(state.range(0))), dst = pixels(src.size());
  const int rows = int(src.size()) / kRow;
  run(state, src.size() * 4, [&] {
    libyuv::ARGBCopy(reinterpret_cast<const uint8_t*>(src.data()), kRow * 4,
                     reinterpret_cast<uint8_t*>(dst.data()), kRow * 4, kRow, rows);
  });
}
BENCHMARK(Blit_libyuv)->Apply(sizes);
BENCHMARK_LIBYUV_HELD(Blit_libyuv)->Apply(sizes);

static void Table_gfx(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  const auto table = pixels(256, 7);
  run(state, px.size() * 4,
      [&] { GFXSIMDBlitTable(px.data(), px.data(), table.data(), int32_t(px.size())); });
}
BENCHMARK(Table_gfx)->Apply(sizes);

static void Table_loop(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  const auto table = pixels(256, 7);
  run(state, px.size() * 4, [&] {
    for (auto& p : px) p = table[p & 0xFF];
  });
}
BENCHMARK(Table_loop)->Apply(sizes);

static void Table_libyuv(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  const auto table = pixels(256, 7);
  const int rows = int(px.size()) / kRow;
  run(state, px.size() * 4, [&] {
    libyuv::ARGBColorTable(reinterpret_cast<uint8_t*>(px.data()), kRow * 4,
                           reinterpret_cast<const uint8_t*>(table.data()), 0, 0, kRow, rows);
  });
}
BENCHMARK(Table_libyuv)->Apply(sizes);
BENCHMARK_LIBYUV_HELD(Table_libyuv)->Apply(sizes);

// n pixels gathered from byte offsets that wander up to 60 bytes past each
// pixel's own place, mostly unaligned.
struct DisplaceCase {
  size_t n;
  std::vector<uint32_t> src = pixels(n + 64), dst = std::vector<uint32_t>(n);
  std::vector<int32_t> offsets = std::vector<int32_t>(n);
  explicit DisplaceCase(benchmark::State& state) : n(size_t(state.range(0))) {
    for (size_t i = 0; i < n; ++i) offsets[i] = int32_t(4 * i + (i * 7919) % 61);
  }
};

static void Displace_gfx(benchmark::State& state) {
  DisplaceCase d(state);
  run(state, d.n * 4, [&] {
    GFXDisplace(d.dst.data(), d.src.data(), d.offsets.data(), kRow, int32_t(d.n) / kRow, kRow * 4);
  });
}
BENCHMARK(Displace_gfx)->Apply(sizes);

static void Displace_loop(benchmark::State& state) {
  DisplaceCase d(state);
  const auto* base = reinterpret_cast<const unsigned char*>(d.src.data());
  run(state, d.n * 4, [&] {
    for (size_t i = 0; i < d.n; ++i) std::memcpy(&d.dst[i], base + d.offsets[i], 4);
  });
}
BENCHMARK(Displace_loop)->Apply(sizes);

static void Rgb24_gfx(benchmark::State& state) {
  const auto src = pixels(size_t(state.range(0)));
  std::vector<uint8_t> dst(src.size() * 3);
  run(state, src.size() * 4,
      [&] { GFXRGB24(dst.data(), src.data(), 0, kRow, int32_t(src.size()) / kRow); });
}
BENCHMARK(Rgb24_gfx)->Apply(sizes);

static void Rgb24_libyuv(benchmark::State& state) {
  const auto src = pixels(size_t(state.range(0)));
  std::vector<uint8_t> dst(src.size() * 3);
  run(state, src.size() * 4, [&] {
    libyuv::ARGBToRGB24(reinterpret_cast<const uint8_t*>(src.data()), kRow * 4, dst.data(),
                        kRow * 3, kRow, int(src.size()) / kRow);
  });
}
BENCHMARK(Rgb24_libyuv)->Apply(sizes);
BENCHMARK_LIBYUV_HELD(Rgb24_libyuv)->Apply(sizes);

// A rectangle 1000 pixels wide inside rows of 1024, so that every row is a
// run of its own.
static void Blit2_gfx(benchmark::State& state) {
  auto src = pixels(size_t(state.range(0))), dst = pixels(src.size());
  const int rows = int(src.size()) / kRow;
  run(state, size_t(rows) * 1000 * 4,
      [&] { GFXSIMDBlit2(dst.data(), src.data(), 1000, rows, kRow * 4, kRow * 4); });
}
BENCHMARK(Blit2_gfx)->Apply(sizes);

static void Blit2_libyuv(benchmark::State& state) {
  auto src = pixels(size_t(state.range(0))), dst = pixels(src.size());
  const int rows = int(src.size()) / kRow;
  run(state, size_t(rows) * 1000 * 4, [&] {
    libyuv::ARGBCopy(reinterpret_cast<const uint8_t*>(src.data()), kRow * 4,
                     reinterpret_cast<uint8_t*>(dst.data()), kRow * 4, 1000, rows);
  });
}
BENCHMARK(Blit2_libyuv)->Apply(sizes);
BENCHMARK_LIBYUV_HELD(Blit2_libyuv)->Apply(sizes);

// One value a call: the cost of the call against the inlined swap.
static void DecodeRGB_gfx(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  run(state, px.size() * 4, [&] {
    for (auto& p : px) p = GFXDecodeRGB(p);
  });
}
BENCHMARK(DecodeRGB_gfx)->Apply(sizes);

static void DecodeRGB_loop(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  run(state, px.size() * 4, [&] {
    for (auto& p : px) p = (p >> 16 & 0xFF) | (p & 0xFF00) | (p & 0xFF) << 16;
  });
}
BENCHMARK(DecodeRGB_loop)->Apply(sizes);
