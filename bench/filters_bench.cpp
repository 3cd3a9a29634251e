// SPDX-License-Identifier: MIT
// Filters: the monotone against libyuv's ARGBGray (a weighted grey, the
// same traffic), and the blur and noise against plain loops doing the same.
#include <gfx/gfx.h>
#include <libyuv.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bench.h"
#include "libyuv_held.h"

using namespace gfxbench;

namespace {
// Times whole-image filters on pseudo-random pixels and reports four bytes a pixel. The monotone
// and slice-noise benchmarks filter one buffer in place, so each pass starts from the last one's
// output; the blur and the other noise benchmarks read a constant source and write a second
// buffer, so their input never changes. The path switches outlast a benchmark, which is why those
// that leave the usual setting, MMX on and SSE off, restore it after their loop.
constexpr int kRow = 1024;
// The blur needs three rows or more: its images are 32 rows high.
constexpr int kBlurRows = 32;
}  // namespace

static void Monotone_gfx(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  GFXEnableSSE(1);
  for (auto _ : state) {
    GFXMonotone(px.data(), 128, int32_t(px.size()));
    benchmark::ClobberMemory();
  }
  // Benchmarks further down, such as Blur_gfx, set only the MMX switch and would otherwise run
  // with SSE still on.
  GFXEnableSSE(0);
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(Monotone_gfx)->Apply(sizes);

static void Monotone_gfxmmx(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  // Both switches matter here: the MMX path is taken with MMX on and SSE off.
  GFXEnableSSE(0);
  GFXEnableMMX(1);
  for (auto _ : state) {
    GFXMonotone(px.data(), 128, int32_t(px.size()));
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(Monotone_gfxmmx)->Apply(sizes);

static void Monotone_gfxplain(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  // The plain path needs both switches clear. Only MMX is set again afterwards, since SSE off is
  // the setting the other benchmarks expect.
  GFXEnableSSE(0);
  GFXEnableMMX(0);
  for (auto _ : state) {
    GFXMonotone(px.data(), 128, int32_t(px.size()));
    benchmark::ClobberMemory();
  }
  GFXEnableMMX(1);
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(Monotone_gfxplain)->Apply(sizes);

static void Monotone_libyuv(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  for (auto _ : state) {
    libyuv::ARGBGray(reinterpret_cast<uint8_t*>(px.data()), kRow * 4, 0, 0, kRow,
                     int(px.size()) / kRow);
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(Monotone_libyuv)->Apply(sizes);
BENCHMARK_LIBYUV_HELD(Monotone_libyuv)->Apply(sizes);

static void Blur_gfx(benchmark::State& state) {
  const auto src = pixels(size_t(state.range(0)));
  // The zero fill also touches the memory before the timing starts.
  std::vector<uint32_t> dst(src.size());
  GFXEnableMMX(1);
  for (auto _ : state) {
    // The width follows from the fixed height: 4096 pixels make an image of 128 by 32, and 1 << 24
    // one of 524288 by 32.
    GFXBlur(dst.data(), src.data(), int32_t(src.size()) / kBlurRows, kBlurRows);
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, src.size() * 4);
}
BENCHMARK(Blur_gfx)->Apply(sizes);

static void Blur_gfxplain(benchmark::State& state) {
  const auto src = pixels(size_t(state.range(0)));
  std::vector<uint32_t> dst(src.size());
  GFXEnableMMX(0);
  for (auto _ : state) {
    GFXBlur(dst.data(), src.data(), int32_t(src.size()) / kBlurRows, kBlurRows);
    benchmark::ClobberMemory();
  }
  GFXEnableMMX(1);
  bytes_per_iter(state, src.size() * 4);
}
BENCHMARK(Blur_gfxplain)->Apply(sizes);

static void Blur_loop(benchmark::State& state) {
  const auto src = pixels(size_t(state.range(0)));
  std::vector<uint32_t> dst(src.size());
  const size_t w = src.size() / kBlurRows;
  for (auto _ : state) {
    // Leaves out the first and last row, so that i - w and i + w stay inside the image; with 4096
    // pixels, i runs from 128 to 3967. At the left and right edges the side neighbour is the end
    // pixel of the adjacent row.
    for (size_t i = w; i + w < src.size(); ++i) {
      uint32_t out = 0;
      for (int k = 0; k < 32; k += 8) {
        // Each channel is averaged on its own over the four direct neighbours, without the centre
        // pixel. The sum is at most 4 * 255 = 1020, so after the shift it fits its byte again; 10,
        // 11, 12 and 14 add up to 47 and give 11.
        const uint32_t sum = (src[i - 1] >> k & 0xFF) + (src[i + 1] >> k & 0xFF) +
                             (src[i - w] >> k & 0xFF) + (src[i + w] >> k & 0xFF);
        out |= (sum >> 2) << k;
      }
      dst[i] = out;
    }
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, src.size() * 4);
}
BENCHMARK(Blur_loop)->Apply(sizes);

static void Noise_gfx(benchmark::State& state) {
  const auto src = pixels(size_t(state.range(0)));
  std::vector<uint32_t> dst(src.size());
  GFXEnableMMX(1);
  for (auto _ : state) {
    // dst is written afresh from src, so the noise does not pile up over the passes.
    GFXAddNoise(dst.data(), src.data(), 200, kRow, int32_t(src.size()) / kRow);
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, src.size() * 4);
}
BENCHMARK(Noise_gfx)->Apply(sizes);

static void SubNoise_gfx(benchmark::State& state) {
  const auto src = pixels(size_t(state.range(0)));
  std::vector<uint32_t> dst(src.size());
  GFXEnableMMX(1);
  for (auto _ : state) {
    GFXSubNoise(dst.data(), src.data(), 200, kRow, int32_t(src.size()) / kRow);
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, src.size() * 4);
}
BENCHMARK(SubNoise_gfx)->Apply(sizes);

static void SliceNoise_gfx(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  for (auto _ : state) {
    GFXAddSliceNoise(px.data(), 16, kRow, int32_t(px.size()) / kRow);
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(SliceNoise_gfx)->Apply(sizes);

// Each row shifted by its own offset, uncovered pixels cleared: memmove and
// fill per row, with the same random draws.
static void SliceNoise_loop(benchmark::State& state) {
  auto px = pixels(size_t(state.range(0)));
  const int rows = int(px.size()) / kRow, amplitude = 16;
  for (auto _ : state) {
    for (int r = rows - 1; r >= 0; --r) {
      uint32_t* row = px.data() + size_t(r) * kRow;
      // Gives an offset from -16 to 15: a draw of 40 leaves 8 after the modulo and becomes -8.
      const int off = (std::rand() & 0x7FFF) % (2 * amplitude) - amplitude;
      if (off >= 0) {
        // Source and target overlap within the row, which memmove allows and memcpy does not. An
        // offset of 5 moves 1019 pixels right and clears the first 5; an offset of 0 changes
        // nothing.
        std::memmove(row + off, row, size_t(kRow - off) * 4);
        std::fill_n(row, off, 0u);
      } else {
        // off is negative here, so row - off lies to the right of row. With -8, the 1016 pixels
        // from index 8 move to the start, and the last 8, from index 1016, are cleared.
        std::memmove(row, row - off, size_t(kRow + off) * 4);
        std::fill_n(row + kRow + off, -off, 0u);
      }
    }
    benchmark::ClobberMemory();
  }
  bytes_per_iter(state, px.size() * 4);
}
BENCHMARK(SliceNoise_loop)->Apply(sizes);
