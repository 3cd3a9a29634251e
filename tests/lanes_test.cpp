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

// The span drivers' choice of stores, seen through lane types that count
// them: a destination that is also a source never streams, one that is no
// source streams where the drivers say so.
#include <cstring>
#include <type_traits>
#include <vector>

// GCC reasons about the walks' counts through the test's lane types and
// warns that a walk of 2^61 steps would overflow a pointer; no walk here
// comes near that.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Waggressive-loop-optimizations"
#endif
#include "gfx/simd/span.h"
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

struct StoreCounts {
  size_t stores = 0, streams = 0;
};
StoreCounts counts;

template <size_t N>
struct Counted {
  static constexpr size_t kPixels = N;
  static constexpr bool kStreams = true;
  uint32_t v[N];
  static Counted load(const void* p) {
    Counted c;
    std::memcpy(c.v, p, sizeof c.v);
    return c;
  }
  void store(void* p) const {
    std::memcpy(p, v, sizeof v);
    ++counts.stores;
  }
  void stream(void* p) const {
    std::memcpy(p, v, sizeof v);
    ++counts.streams;
  }
};
using CountedLanes = gfx::simd::Lanes<Counted<4>, Counted<1>>;

// Pixel i of a source: its own value.
std::vector<uint32_t> numbered(size_t n, uint32_t from) {
  std::vector<uint32_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = from + uint32_t(i);
  return v;
}

// dst = a ^ b over n pixels with map_span (or stream_span), the counts
// of the stores it made. Not inlined, so the compiler sees no count of its
// own in the walks.
template <bool kStreamSpan>
[[gnu::noinline]] StoreCounts combine(uint32_t* dst, size_t n, const uint32_t* a,
                                      const uint32_t* b) {
  counts = {};
  auto op = [](auto x, auto y) {
    auto r = x;
    if constexpr (std::is_array_v<decltype(r.v)>) {
      for (size_t k = 0; k < sizeof r.v / 4; ++k) r.v[k] ^= y.v[k];
    } else {
      r.v ^= y.v;
    }
    return r;
  };
  if constexpr (kStreamSpan)
    gfx::simd::stream_span<CountedLanes>(dst, n, op, a, b);
  else
    gfx::simd::map_span<CountedLanes>(dst, n, op, a, b);
  return counts;
}

constexpr size_t kLong = gfx::simd::kLongSpanBytes / 4;

}  // namespace

TEST(Spans, ReadsDestinationIsAnyOverlapWithASource) {
  using gfx::simd::reads_destination;
  std::vector<uint32_t> buf(64), other(64);
  uint32_t* p = buf.data();
  EXPECT_TRUE(reads_destination(p, 16, p));
  EXPECT_TRUE(reads_destination(p + 15, 16, p));   // the last pixel shared
  EXPECT_TRUE(reads_destination(p, 16, p + 15));   // the first pixel shared
  EXPECT_FALSE(reads_destination(p + 16, 16, p));  // adjacent: nothing shared
  EXPECT_FALSE(reads_destination(p, 16, p + 16));
  EXPECT_FALSE(reads_destination(p, 16, other.data()));
  EXPECT_TRUE(reads_destination(p, 16, other.data(), p + 8));  // the second source
  EXPECT_FALSE(reads_destination(p, 0, p));                    // no pixels, nothing shared
  EXPECT_FALSE(reads_destination(p, 16));                      // no source at all
}

TEST(Spans, RowsOverlapSpansFromLowestToHighestRow) {
  using gfx::simd::rows_overlap;
  std::vector<unsigned char> buf(4096), other(4096);
  unsigned char* p = buf.data();
  EXPECT_TRUE(rows_overlap(p, 256, p, 256, 64, 8));  // the same rectangle
  EXPECT_FALSE(rows_overlap(p, 256, other.data(), 256, 64, 8));
  // The second starts one byte past the first's last row.
  EXPECT_FALSE(rows_overlap(p, 256, p + 7 * 256 + 64, 256, 64, 8));
  EXPECT_TRUE(rows_overlap(p, 256, p + 7 * 256 + 63, 256, 64, 8));
  // Scrolling by a row, either way.
  EXPECT_TRUE(rows_overlap(p + 256, 256, p, 256, 64, 8));
  EXPECT_TRUE(rows_overlap(p, 256, p + 256, 256, 64, 8));
  // A negative stride: the rows lie below the first one.
  EXPECT_TRUE(rows_overlap(p + 7 * 256, -256, p, 256, 64, 8));
  EXPECT_FALSE(rows_overlap(p + 7 * 256, -256, p + 7 * 256 + 64, 256, 64, 4));
  // Five rows of 8 bytes from p + 1792 down to p + 768; a row of the other
  // (stride 0: the same 8 bytes each time) between two of them, or just below.
  EXPECT_TRUE(rows_overlap(p + 7 * 256, -256, p + 776, 0, 8, 5));
  EXPECT_FALSE(rows_overlap(p + 7 * 256, -256, p + 760, 0, 8, 5));
  // Rows that interleave without touching still count.
  EXPECT_TRUE(rows_overlap(p, 512, p + 256, 512, 64, 4));
  EXPECT_FALSE(rows_overlap(p, 256, p, 256, 0, 8));
  EXPECT_FALSE(rows_overlap(p, 256, p, 256, 64, 0));
}

TEST(Spans, LongDestinationThatIsNoSourceStreams) {
  const auto a = numbered(kLong, 1), b = numbered(kLong, 0x10000000u);
  std::vector<uint32_t> dst(kLong);
  const StoreCounts c = combine<false>(dst.data(), kLong, a.data(), b.data());
  EXPECT_GT(c.streams, 0u);
  EXPECT_EQ(c.stores, 0u);
  for (size_t i = 0; i < kLong; ++i) ASSERT_EQ(dst[i], a[i] ^ b[i]) << i;
}

TEST(Spans, ShorterDestinationTakesOrdinaryStores) {
  const auto a = numbered(kLong, 1), b = numbered(kLong, 7);
  std::vector<uint32_t> dst(kLong);
  const StoreCounts c = combine<false>(dst.data(), kLong - 1, a.data(), b.data());
  EXPECT_EQ(c.streams, 0u);
  EXPECT_GT(c.stores, 0u);
}

TEST(Spans, LongDestinationThatIsASourceNeverStreams) {
  auto d = numbered(kLong, 5);
  const auto b = numbered(kLong, 0x20000000u);
  const auto before = d;
  StoreCounts c = combine<false>(d.data(), kLong, d.data(), b.data());  // in place
  EXPECT_EQ(c.streams, 0u);
  for (size_t i = 0; i < kLong; ++i) ASSERT_EQ(d[i], before[i] ^ b[i]) << i;
  c = combine<false>(d.data(), kLong, b.data(), d.data());  // the second source
  EXPECT_EQ(c.streams, 0u);
  // Overlapping by part of the span, the destination above and below.
  std::vector<uint32_t> buf = numbered(kLong + 64, 9);
  c = combine<false>(buf.data() + 64, kLong, buf.data(), b.data());
  EXPECT_EQ(c.streams, 0u);
  c = combine<false>(buf.data(), kLong, buf.data() + 64, b.data());
  EXPECT_EQ(c.streams, 0u);
}

TEST(Spans, StreamSpanStreamsOnlyWhereNoSourceIsTheDestination) {
  const size_t n = 256;
  auto d = numbered(n, 3);
  const auto a = numbered(n, 11), b = numbered(n, 0x30000000u);
  StoreCounts c = combine<true>(d.data(), n, a.data(), b.data());
  EXPECT_GT(c.streams, 0u);
  EXPECT_EQ(c.stores, 0u);
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(d[i], a[i] ^ b[i]) << i;
  const auto before = d;
  c = combine<true>(d.data(), n, d.data(), b.data());
  EXPECT_EQ(c.streams, 0u);
  EXPECT_GT(c.stores, 0u);
  for (size_t i = 0; i < n; ++i) ASSERT_EQ(d[i], before[i] ^ b[i]) << i;
}
