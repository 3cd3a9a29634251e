// SPDX-License-Identifier: MIT
// Buffer-to-buffer arithmetic and the weighted blend: gfx against libyuv's
// row functions and pixman's saturating ADD. libyuv's ARGBBlend is an alpha
// blend rather than a weighted one: the same traffic, other arithmetic.
#include <gfx/gfx.h>
#include <libyuv.h>
#include <pixman.h>

#include "bench.h"
#include "libyuv_held.h"

using namespace gfxbench;

namespace {

// Times one pass of pixel arithmetic over whole spans and reports it as bytes per second. Most
// benchmarks hand run() a lambda; it builds a Spans, prepares it if asked, and repeats the lambda
// under the timer. The two pixman benchmarks write that loop out themselves, because their image
// headers must be made before it and released after it. The gfx path switches keep their value
// from one benchmark to the next, so a gfx benchmark sets the ones it depends on before its loop
// starts.
constexpr int kRow = 1024;  // the peers work on rows

struct Spans {
  std::vector<uint32_t> a, b, dst;
  // The seeds differ so that the three spans hold different pixels. dst is filled as well because
  // the adding and subtracting calls read it before they write it.
  explicit Spans(benchmark::State& state)
      : a(pixels(size_t(state.range(0)), 1)),
        b(pixels(size_t(state.range(0)), 2)),
        dst(pixels(size_t(state.range(0)), 3)) {}
  int n() const { return int(a.size()); }
  // Exact for the sizes in use, which are multiples of 1024: 4096 pixels give 4 rows and 1 << 24
  // give 16384. A size that is no multiple would lose its tail in the row-based peers, while the
  // gfx calls would still cover all n() pixels.
  int rows() const { return n() / kRow; }
  const uint8_t* bytes(const std::vector<uint32_t>& v) const {
    return reinterpret_cast<const uint8_t*>(v.data());
  }
  uint8_t* out() { return reinterpret_cast<uint8_t*>(dst.data()); }
};

// Prepare needs its default type because a default argument takes no part in template deduction;
// the empty lambda then converts to that function pointer.
template <class F, class Prepare = void (*)(Spans&)>
void run(
    benchmark::State& state, F f, Prepare prepare = [](Spans&) {}) {
  Spans s(state);
  prepare(s);
  // The timer starts on entering this loop and stops on leaving it, so filling and preparing the
  // spans cost nothing in the result. dst is not reset between passes: calls that read it work on
  // the previous pass's output.
  for (auto _ : state) {
    f(s);
    benchmark::ClobberMemory();
  }
  // Counts four bytes a pixel of one span, however many spans the call reads, so equal figures
  // mean equal pixel rates.
  bytes_per_iter(state, s.a.size() * 4);
}

}  // namespace

static void AddBMP_gfx(benchmark::State& state) {
  GFXEnableMMX(1);
  run(state, [](Spans& s) { GFXAddBMP(s.dst.data(), s.a.data(), s.n()); });
}
BENCHMARK(AddBMP_gfx)->Apply(sizes);

// The plain path: a scalar loop left to the compiler.
static void AddBMP_gfxplain(benchmark::State& state) {
  GFXEnableMMX(0);
  run(state, [](Spans& s) { GFXAddBMP(s.dst.data(), s.a.data(), s.n()); });
  // Sets the switch back, so that a later benchmark which does not touch it still runs the wide
  // path.
  GFXEnableMMX(1);
}
BENCHMARK(AddBMP_gfxplain)->Apply(sizes);

static void AddBMP_libyuv(benchmark::State& state) {
  run(state, [](Spans& s) {
    libyuv::ARGBAdd(s.out(), kRow * 4, s.bytes(s.a), kRow * 4, s.out(), kRow * 4, kRow, s.rows());
  });
}
BENCHMARK(AddBMP_libyuv)->Apply(sizes);
BENCHMARK_LIBYUV_HELD(AddBMP_libyuv)->Apply(sizes);

static void AddBMP_pixman(benchmark::State& state) {
  Spans s(state);
  // The image wraps the vector's memory without copying or owning it, so s has to outlive both
  // images. The last argument is the row stride in bytes.
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kRow, s.rows(), s.a.data(), kRow * 4);
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kRow, s.rows(), s.dst.data(), kRow * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_ADD, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kRow, s.rows());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  bytes_per_iter(state, s.a.size() * 4);
}
BENCHMARK(AddBMP_pixman)->Apply(sizes);

static void SubBMP_gfx(benchmark::State& state) {
  GFXEnableMMX(1);
  run(state, [](Spans& s) { GFXSubBMP(s.dst.data(), s.a.data(), s.n()); });
}
BENCHMARK(SubBMP_gfx)->Apply(sizes);

static void SubBMP_gfxplain(benchmark::State& state) {
  GFXEnableMMX(0);
  run(state, [](Spans& s) { GFXSubBMP(s.dst.data(), s.a.data(), s.n()); });
  GFXEnableMMX(1);
}
BENCHMARK(SubBMP_gfxplain)->Apply(sizes);

static void SubBMP_libyuv(benchmark::State& state) {
  run(state, [](Spans& s) {
    // Computes dst - a, stopping at 0. A dst byte of 200 under an a byte of 90 goes 110, 20, 0
    // over three passes.
    libyuv::ARGBSubtract(s.out(), kRow * 4, s.bytes(s.a), kRow * 4, s.out(), kRow * 4, kRow,
                         s.rows());
  });
}
BENCHMARK(SubBMP_libyuv)->Apply(sizes);
BENCHMARK_LIBYUV_HELD(SubBMP_libyuv)->Apply(sizes);

// Scaling by a per-byte factor; libyuv multiplies by a second image instead.
static void Scale_gfx(benchmark::State& state) {
  GFXEnableMMX(1);
  // One factor per byte of the pixel: 0x80 roughly halves the top byte, while 0xFF leaves the
  // lowest nearly unchanged. The source is a and the result goes to dst, so the scaling does not
  // compound over the passes.
  run(state, [](Spans& s) { GFXBlacken(s.dst.data(), s.a.data(), 0x80C0E0FF, s.n()); });
}
BENCHMARK(Scale_gfx)->Apply(sizes);

static void Scale_libyuv(benchmark::State& state) {
  run(state, [](Spans& s) {
    libyuv::ARGBMultiply(s.bytes(s.a), kRow * 4, s.bytes(s.b), kRow * 4, s.out(), kRow * 4, kRow,
                         s.rows());
  });
}
BENCHMARK(Scale_libyuv)->Apply(sizes);
BENCHMARK_LIBYUV_HELD(Scale_libyuv)->Apply(sizes);

static void Blend_gfx(benchmark::State& state) {
  GFXEnableSSE(1);
  run(state, [](Spans& s) {
    // The two weights add up to 0xFF in each byte, so a weighted sum cannot outgrow 16 bits: 255 *
    // 128 + 255 * 127 = 65025.
    GFXBlendBMP(s.dst.data(), s.a.data(), s.b.data(), 0x80808080, 0x7F7F7F7F, s.n());
  });
}
BENCHMARK(Blend_gfx)->Apply(sizes);

static void Blend_gfxpairs(benchmark::State& state) {
  // Blend_gfx leaves the SSE switch set, so it has to be cleared here to reach the MMX path.
  GFXEnableSSE(0);
  GFXEnableMMX(1);
  run(state, [](Spans& s) {
    GFXBlendBMP(s.dst.data(), s.a.data(), s.b.data(), 0x80808080, 0x7F7F7F7F, s.n());
  });
}
BENCHMARK(Blend_gfxpairs)->Apply(sizes);

static void Blend_libyuv(benchmark::State& state) {
  run(state, [](Spans& s) {
    libyuv::ARGBBlend(s.bytes(s.a), kRow * 4, s.bytes(s.b), kRow * 4, s.out(), kRow * 4, kRow,
                      s.rows());
  });
}
BENCHMARK(Blend_libyuv)->Apply(sizes);
BENCHMARK_LIBYUV_HELD(Blend_libyuv)->Apply(sizes);

// The nearest weighted blend: libyuv's interpolation between two images,
// at 127/256 (near gfx's weights; an even 128 would take its averaging
// shortcut).
static void Blend_libyuvmix(benchmark::State& state) {
  run(state, [](Spans& s) {
    // The fraction belongs to the second image: b weighs 127/256 and a the remaining 129/256, so
    // bytes of 200 and 100 mix to about 150.
    libyuv::ARGBInterpolate(s.bytes(s.a), kRow * 4, s.bytes(s.b), kRow * 4, s.out(), kRow * 4, kRow,
                            s.rows(), 127);
  });
}
BENCHMARK(Blend_libyuvmix)->Apply(sizes);
BENCHMARK_LIBYUV_HELD(Blend_libyuvmix)->Apply(sizes);

static void XSubBMP_gfx(benchmark::State& state) {
  GFXEnableMMX(1);
  run(state, [](Spans& s) { GFXXSubBMP(s.dst.data(), s.a.data(), s.n()); });
}
BENCHMARK(XSubBMP_gfx)->Apply(sizes);

static void XSubBMP_gfxplain(benchmark::State& state) {
  GFXEnableMMX(0);
  run(state, [](Spans& s) { GFXXSubBMP(s.dst.data(), s.a.data(), s.n()); });
  GFXEnableMMX(1);
}
BENCHMARK(XSubBMP_gfxplain)->Apply(sizes);

static void XSubBMP_libyuv(benchmark::State& state) {
  run(state, [](Spans& s) {
    // The operands of SubBMP_libyuv swapped: a - dst. With a at 0x30 and dst at 0x10 the passes
    // alternate between 0x20 and 0x10.
    libyuv::ARGBSubtract(s.bytes(s.a), kRow * 4, s.out(), kRow * 4, s.out(), kRow * 4, kRow,
                         s.rows());
  });
}
BENCHMARK(XSubBMP_libyuv)->Apply(sizes);
BENCHMARK_LIBYUV_HELD(XSubBMP_libyuv)->Apply(sizes);

// dst + src * factor: pixman's ADD through a component-alpha solid mask does
// the same work (rounding by 255 instead of 256).
static void AddScaling_gfx(benchmark::State& state) {
  GFXEnableMMX(1);
  run(state, [](Spans& s) { GFXAddBMPScaling(s.dst.data(), s.a.data(), 0x40404040, s.n()); });
}
BENCHMARK(AddScaling_gfx)->Apply(sizes);

static void AddScaling_pixman(benchmark::State& state) {
  Spans s(state);
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kRow, s.rows(), s.a.data(), kRow * 4);
  pixman_image_t* dst =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kRow, s.rows(), s.dst.data(), kRow * 4);
  // pixman colours have 16 bits a channel; 0x4040 is 0x40 * 0x101, the widened form of the byte
  // 0x40 that the gfx call uses.
  pixman_color_t quarter{0x4040, 0x4040, 0x4040, 0x4040};
  pixman_image_t* mask = pixman_image_create_solid_fill(&quarter);
  // Makes each mask channel scale its own source channel, as a per-byte factor does; otherwise the
  // mask's alpha alone would scale all four.
  pixman_image_set_component_alpha(mask, 1);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_ADD, src, mask, dst, 0, 0, 0, 0, 0, 0, kRow, s.rows());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
  bytes_per_iter(state, s.a.size() * 4);
}
BENCHMARK(AddScaling_pixman)->Apply(sizes);

// The second name of the scaling, measured on its own all the same.
static void Whiten_gfx(benchmark::State& state) {
  GFXEnableMMX(1);
  run(state, [](Spans& s) { GFXWhiten(s.dst.data(), s.a.data(), 0x80C0E0FF, s.n()); });
}
BENCHMARK(Whiten_gfx)->Apply(sizes);

static void Whiten_libyuv(benchmark::State& state) {
  run(state, [](Spans& s) {
    libyuv::ARGBMultiply(s.bytes(s.a), kRow * 4, s.bytes(s.b), kRow * 4, s.out(), kRow * 4, kRow,
                         s.rows());
  });
}
BENCHMARK(Whiten_libyuv)->Apply(sizes);
BENCHMARK_LIBYUV_HELD(Whiten_libyuv)->Apply(sizes);

// A colour-keyed copy; no peer keys on the whole pixel being 0, so a plain
// loop stands in. Every eighth source pixel is the key.
static void key_every_eighth(Spans& s) {
  // Done once before the timing. The keys last through all passes because the overlay writes only
  // dst.
  for (size_t i = 0; i < s.a.size(); i += 8) s.a[i] = 0;
}

static void Overlay_gfx(benchmark::State& state) {
  GFXEnableMMX(1);
  run(
      state, [](Spans& s) { GFXOverlay(s.dst.data(), s.a.data(), s.n()); }, key_every_eighth);
}
BENCHMARK(Overlay_gfx)->Apply(sizes);

static void Overlay_loop(benchmark::State& state) {
  run(
      state,
      [](Spans& s) {
        // Stores every pixel, putting back dst's own value at a key, so the loop body holds a
        // selection rather than a conditional store.
        for (size_t i = 0; i < s.a.size(); ++i) s.dst[i] = s.a[i] != 0 ? s.a[i] : s.dst[i];
      },
      key_every_eighth);
}
BENCHMARK(Overlay_loop)->Apply(sizes);
