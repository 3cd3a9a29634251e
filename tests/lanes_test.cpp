// SPDX-License-Identifier: MIT
// The saturating byte arithmetic of the general-register lanes, checked for
// every pair of byte values in every byte of a pixel and of a pair, with the
// other bytes random: no carry or borrow may leak between bytes.
#include "gfx/simd/lanes.h"

#include <gtest/gtest.h>

#include <random>

#include "gfx/frame/pixel.h"

namespace {

template <class T>
void check_every_byte_pair() {
  using gfx::simd::Swar;
  std::mt19937_64 rng(3);
  for (unsigned k = 0; k < sizeof(T); ++k) {
    for (unsigned a = 0; a < 256; ++a) {
      for (unsigned b = 0; b < 256; ++b) {
        const T mask = T{0xFF} << (8 * k);
        const T x = (static_cast<T>(rng()) & ~mask) | T(a) << (8 * k);
        const T y = (static_cast<T>(rng()) & ~mask) | T(b) << (8 * k);
        const T add = gfx::simd::adds_u8(Swar<T>{x}, Swar<T>{y}).v;
        const T sub = gfx::simd::subs_u8(Swar<T>{x}, Swar<T>{y}).v;
        ASSERT_EQ(add, gfx::bytewise(x, y, gfx::sat_add))
            << "byte " << k << ": " << a << " + " << b;
        ASSERT_EQ(sub, gfx::bytewise(x, y, gfx::sat_sub))
            << "byte " << k << ": " << a << " - " << b;
      }
    }
  }
}

}  // namespace

TEST(Lanes, SaturatingBytesInAPixel) { check_every_byte_pair<uint32_t>(); }
TEST(Lanes, SaturatingBytesInAPair) { check_every_byte_pair<uint64_t>(); }
