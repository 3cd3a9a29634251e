// SPDX-License-Identifier: MIT
// The 16-bit lanes of the build's own rung (gfx/simd/words.h), lane by lane
// against their definitions, for every pair of edge values: every rung's
// lanes give the x86 instructions' results. The model tests reach only the
// values that the kernels produce; these reach the rest too (negative lanes
// narrowed, the extremes of the high multiplies, shifts into the sign).
#include "gfx/simd/words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#if defined(GFX_HAS_WORDS)
namespace {

using namespace gfx::simd;

constexpr uint16_t kEdges[] = {0,      1,      2,      0x7F,   0x80,   0xFF,   0x100,
                               0x101,  0x3FFF, 0x7FFE, 0x7FFF, 0x8000, 0x8001, 0xFF00,
                               0xFFFE, 0xFFFF, 21845,  3,      0xC000, 0x00FE};
constexpr size_t kCount = std::size(kEdges);

template <class W>
constexpr size_t lanes_of() {
  return sizeof(W{}.v) / 2;
}
template <class W>
W from(const std::vector<uint16_t>& l) {
  W w;
  std::memcpy(&w.v, l.data(), sizeof w.v);
  return w;
}
template <class W>
std::vector<uint16_t> lanes(W w) {
  std::vector<uint16_t> l(lanes_of<W>());
  std::memcpy(l.data(), &w.v, sizeof w.v);
  return l;
}

int16_t s16(uint16_t x) { return static_cast<int16_t>(x); }
uint16_t sat_u8(uint16_t x) { return uint16_t(s16(x) < 0 ? 0 : s16(x) > 255 ? 255 : s16(x)); }
uint16_t sat_s8(uint16_t x) {
  return uint8_t(int8_t(s16(x) < -128 ? -128 : s16(x) > 127 ? 127 : s16(x)));
}

// Runs check(a, b, where) for every pair of edges, lanes_of<W>() pairs at
// a time: pair p lies in lane p % n of step p / n.
template <class W, class Check>
void every_pair(Check check) {
  constexpr size_t n = lanes_of<W>();
  for (size_t step = 0; step * n < kCount * kCount; ++step) {
    std::vector<uint16_t> a(n), b(n);
    for (size_t k = 0; k < n; ++k) {
      const size_t p = (step * n + k) % (kCount * kCount);
      a[k] = kEdges[p / kCount];
      b[k] = kEdges[p % kCount];
    }
    check(a, b, ::testing::Message() << "step " << step);
  }
}

// Each lane of got against f of the same lanes of a and b.
template <class F>
void expect_lanes(const std::vector<uint16_t>& got, const std::vector<uint16_t>& a,
                  const std::vector<uint16_t>& b, F f, const char* what,
                  const ::testing::Message& where) {
  for (size_t k = 0; k < got.size(); ++k)
    EXPECT_EQ(got[k], uint16_t(f(a[k], b[k])))
        << what << "(" << a[k] << ", " << b[k] << ") in lane " << k << ", " << where;
}

template <class V>
void check_words() {
  using W = Words<V>;
  every_pair<W>([](const auto& a, const auto& b, const ::testing::Message& where) {
    const W x = from<W>(a), y = from<W>(b);
    expect_lanes(
        lanes(x + y), a, b, [](uint16_t u, uint16_t v) { return u + v; }, "add", where);
    expect_lanes(
        lanes(x - y), a, b, [](uint16_t u, uint16_t v) { return u - v; }, "sub", where);
    expect_lanes(
        lanes(x * y), a, b, [](uint16_t u, uint16_t v) { return uint32_t(u) * v; }, "mul", where);
    expect_lanes(
        lanes(mulhi(x, y)), a, b,
        [](uint16_t u, uint16_t v) { return (int32_t(s16(u)) * s16(v)) >> 16; }, "mulhi", where);
    if constexpr (requires { mulhi_u(x, y); })
      expect_lanes(
          lanes(mulhi_u(x, y)), a, b,
          [](uint16_t u, uint16_t v) { return (uint32_t(u) * v) >> 16; }, "mulhi_u", where);
    expect_lanes(
        lanes(shr<1>(x)), a, b, [](uint16_t u, uint16_t) { return u >> 1; }, "shr1", where);
    expect_lanes(
        lanes(shr<8>(x)), a, b, [](uint16_t u, uint16_t) { return u >> 8; }, "shr8", where);
    expect_lanes(
        lanes(sar<1>(x)), a, b, [](uint16_t u, uint16_t) { return s16(u) >> 1; }, "sar1", where);
    expect_lanes(
        lanes(sar<8>(x)), a, b, [](uint16_t u, uint16_t) { return s16(u) >> 8; }, "sar8", where);
    expect_lanes(
        lanes(sar<15>(x)), a, b, [](uint16_t u, uint16_t) { return s16(u) >> 15; }, "sar15", where);
    // Narrowed, then widened back: the same lanes, saturated.
    expect_lanes(
        lanes(widen_lo(narrow_us(x, y))), a, b, [](uint16_t u, uint16_t) { return sat_u8(u); },
        "narrow_us lo", where);
    expect_lanes(
        lanes(widen_hi(narrow_us(x, y))), b, a, [](uint16_t u, uint16_t) { return sat_u8(u); },
        "narrow_us hi", where);
    expect_lanes(
        lanes(widen_lo(narrow_s(x, y))), a, b, [](uint16_t u, uint16_t) { return sat_s8(u); },
        "narrow_s lo", where);
    expect_lanes(
        lanes(widen_hi(narrow_s(x, y))), b, a, [](uint16_t u, uint16_t) { return sat_s8(u); },
        "narrow_s hi", where);
    // Bytes in range come back as they were, and times 256 in the upper byte.
    const auto low = [](uint16_t u, uint16_t) { return u & 0xFF; };
    const V bytes = narrow_us(shr<8>(x * W::splat(256)), shr<8>(y * W::splat(256)));
    expect_lanes(lanes(widen_lo(bytes)), a, b, low, "widen_lo", where);
    expect_lanes(lanes(widen_hi(bytes)), b, a, low, "widen_hi", where);
    expect_lanes(
        lanes(widen_lo_x256(bytes)), a, b, [](uint16_t u, uint16_t) { return (u & 0xFF) << 8; },
        "widen_lo_x256", where);
    expect_lanes(
        lanes(widen_hi_x256(bytes)), b, a, [](uint16_t u, uint16_t) { return (u & 0xFF) << 8; },
        "widen_hi_x256", where);
    // Within every group of four lanes (a pixel), lane k takes lane i_k.
    if constexpr (requires { permute_px<1, 2, 0, 3>(x); }) {
      const auto permuted = [&](auto got, const int(&order)[4], const char* what) {
        for (size_t k = 0; k < a.size(); ++k)
          EXPECT_EQ(got[k], a[k / 4 * 4 + order[k % 4]]) << what << " lane " << k << ", " << where;
      };
      permuted(lanes(permute_px<1, 2, 0, 3>(x)), {1, 2, 0, 3}, "permute 1203");
      permuted(lanes(permute_px<2, 0, 1, 3>(x)), {2, 0, 1, 3}, "permute 2013");
      permuted(lanes(permute_px<0, 0, 0, 0>(x)), {0, 0, 0, 0}, "permute 0000");
      permuted(lanes(permute_px<3, 2, 1, 0>(x)), {3, 2, 1, 0}, "permute 3210");
    }
  });
  emms();
}

#if defined(GFX_HAS_V128)
TEST(Words, Lanes128) { check_words<V128>(); }
#endif
#if defined(GFX_LANES_256)
TEST(Words, Lanes256) { check_words<V256>(); }
#endif
#if defined(GFX_LANES_64)
TEST(Words, MmxLanes) { check_words<V64>(); }
TEST(Words, IntegerSseLanes) { check_words<S64>(); }
#endif

}  // namespace
#endif
