// SPDX-License-Identifier: MIT
// Monotone, blur and noise against the reference model on every path, the
// documented cases, and the behaviour at any height and width.
#include <algorithm>
#include <cstdlib>

#include "model.h"
#include "scripted_rand.h"
#include "support.h"

namespace gfxtest {
namespace {

using model::Path;

// Runs the monotone, blur and noise calls on random images and on small worked ones. The random
// tests share one scheme: a fixed seed, guard pixels round the work area, switches set at random,
// a copy taken before the call, then the library on the original and the model on the copy. The
// comparison covers the whole memory, guards included. The noise tests also script the random
// draws first, because the model needs the same values, and check how many were taken.
class Filters : public Switches {
 protected:
  // Gives the path the model must follow. SSE goes before MMX, so with both on the answer is Sse;
  // it rests on what set_paths returns, not on the coin handed to it.
  static Path set_path(Rng& rng, bool lock) {
    const bool mmx = rng.coin(), sse = set_paths(mmx, rng.coin(), lock);
    return sse ? Path::Sse : mmx ? Path::Mmx : Path::Plain;
  }
};

TEST_F(Filters, MonotoneMatchesModelOnEveryPath) {
  Rng rng(18);
  for (int iter = 0; iter < 6000; ++iter) {
    const int32_t count = rng.in(0, 9) == 0 ? rng.in(-2, 1500) : rng.in(-1, 40);
    const int32_t at = rng.in(4, 11);
    // At least 4 pixels lie before the span and 8 after it, so a write outside it shows; max keeps
    // a negative count from eating into that margin.
    Pixels mem = rng.pixels(size_t(at + std::max(count, 0) + 8));
    const uint32_t level = rng.in(0, 5) == 0 ? rng.u32() : uint32_t(rng.in(0, 300));
    const Path path = set_path(rng, rng.coin());
    Pixels want = mem;
    GFXMonotone(mem.data() + at, level, count);
    model::monotone(want, at, level, count, path);
    ASSERT_TRUE(same(mem, want)) << "count " << count << " level " << level << " path "
                                 << int(path);
  }
}

TEST_F(Filters, MonotoneDocumentedCases) {
  // The three results of a case differ only in the top byte. For 0x80306090 at level 128 the
  // colour 0x30 goes halfway to the grey 0x5F, which gives 0x47 on each path. The plain path keeps
  // the top byte 0x80, SSE gives 0x7F at each level, and MMX moves it like a colour: 0x5F at level
  // 0, 0x6F at 128, 0x7F at 255.
  struct Case {
    uint32_t pixel, level, plain, sse, mmx;
  } cases[] = {
      {0x80306090, 0, 0x805F5F5F, 0x7F5F5F5F, 0x5F5F5F5F},
      {0x80306090, 255, 0x80305F8F, 0x7F305F8F, 0x7F305F8F},
      {0x80306090, 1000, 0x80305F8F, 0x7F305F8F, 0x7F305F8F},
      {0x80306090, 128, 0x80475F77, 0x7F475F77, 0x6F475F77},
      {0xFFFFFFFF, 77, 0xFFFEFEFE, 0xFEFEFEFE, 0xFEFEFEFE},
      {0x01010101, 255, 0x01000000, 0x00000000, 0x00000000},
  };
  for (const auto& c : cases) {
    const std::pair<Path, uint32_t> paths[] = {
        {Path::Plain, c.plain}, {Path::Sse, c.sse}, {Path::Mmx, c.mmx}};
    for (auto [path, want] : paths) {
      if (path == Path::Sse && !host_has_sse()) continue;
      set_paths(path == Path::Mmx, path == Path::Sse, false);
      Pixels px(3, c.pixel);
      GFXMonotone(px.data(), c.level, 3);
      EXPECT_EQ(hex(px[0]), hex(want)) << hex(c.pixel) << " level " << c.level;
      EXPECT_EQ(px[1], px[0]);
      // The wide paths leave the odd last pixel alone.
      EXPECT_EQ(hex(px[2]), hex(path == Path::Plain ? want : c.pixel));
    }
  }
}

TEST_F(Filters, BlurMatchesModel) {
  Rng rng(19);
  for (int iter = 0; iter < 4000; ++iter) {
    const int32_t width = rng.in(0, 30), height = rng.in(0, 9);
    const int32_t n = width * height, guard = rng.in(4, 9);
    // Guard, source, guard, second image, guard: with n = 12 and guard = 4 that is 36 pixels, the
    // source at 4 and the destination at 20. In place, the second image must stay as it was.
    Pixels mem = rng.pixels(size_t(2 * n + 3 * guard));
    const int32_t src = guard;
    const int32_t dst = rng.coin() ? src : src + n + guard;  // in place, or apart
    const bool mmx = rng.coin();
    set_paths(mmx, rng.coin(), rng.coin());
    Pixels want = mem;
    GFXBlur(mem.data() + dst, mem.data() + src, width, height);
    // The model is told of MMX only, so the SSE and lock switches must not change a pixel.
    model::blur(want, dst, src, width, height, mmx);
    ASSERT_TRUE(same(mem, want)) << width << "x" << height << (dst == src ? " in place" : "")
                                 << " mmx " << mmx;
  }
}

// A destination that shares part of the source takes the order of the pass
// in place, pixel by pixel, whatever the lanes. Variants by the destination's
// distance from the source, in rows and pixels.
struct BlurOverlap {
  const char* name;
  // The distance is rows * width + pixels, so it follows the width drawn: one row less one is 9
  // pixels at width 10, and 0, the pass in place, at width 1.
  int32_t rows, pixels;
};
const BlurOverlap kBlurOverlaps[] = {
    {"AheadOnePixel", 0, 1},       {"AheadThreePixels", 0, 3}, {"AheadSevenPixels", 0, 7},
    {"AheadOneRowLessOne", 1, -1}, {"AheadOneRow", 1, 0},      {"AheadTwoRowsAndOne", 2, 1},
    {"BehindOnePixel", 0, -1},     {"BehindOneRow", -1, 0},    {"BehindTwoRowsLessTwo", -2, 2},
};
class BlurOverlapping : public Filters, public ::testing::WithParamInterface<BlurOverlap> {};

TEST_P(BlurOverlapping, MatchesModel) {
  const BlurOverlap v = GetParam();
  Rng rng(27);
  for (int iter = 0; iter < 1500; ++iter) {
    const int32_t width = rng.in(1, 30), height = rng.in(3, 9), n = width * height;
    const int32_t apart = v.rows * width + v.pixels;
    // A destination behind the source starts before it, so the guard grows by that distance: 10
    // pixels behind and a draw of 4 give guard 14 and destination 4, still inside the memory.
    const int32_t guard = rng.in(4, 9) + std::max(-apart, 0);
    Pixels mem = rng.pixels(size_t(n + std::abs(apart) + 2 * guard));
    const int32_t src = guard, dst = src + apart;
    const bool mmx = rng.coin();
    set_paths(mmx, rng.coin(), rng.coin());
    Pixels want = mem;
    GFXBlur(mem.data() + dst, mem.data() + src, width, height);
    model::blur(want, dst, src, width, height, mmx);
    ASSERT_TRUE(same(mem, want)) << width << "x" << height << " mmx " << mmx;
  }
}

INSTANTIATE_TEST_SUITE_P(Filters, BlurOverlapping, ::testing::ValuesIn(kBlurOverlaps),
                         variant_name<BlurOverlap>);

TEST_F(Filters, BlurDocumentedCase) {
  const Pixels src = {0x00000000, 0x04040404, 0x08080808, 0x0C0C0C0C, 0xFFFFFFFF,
                      0x10101010, 0x14141414, 0x18181818, 0x1C1C1C1C};
  for (bool mmx : {true, false}) {
    GFXEnableMMX(mmx);
    Pixels dst(9, 0xAAAAAAAA);
    GFXBlur(dst.data(), src.data(), 3, 3);
    // Without MMX the top byte of the destination stays 0xAA; with MMX it is averaged like the
    // colours.
    const uint32_t top = mmx ? 0 : 0xAA000000;
    // Only the middle row is written, each pixel as the mean of its four neighbours in memory,
    // without its own value. The left one takes 0x00 above, 0x14 below, 0xFF after it and, one
    // step back in memory, 0x08 from the end of the row above: 283 / 4 = 70 = 0x46. The centre
    // gives 56 / 4 = 14 = 0x0E.
    EXPECT_EQ(dst,
              (Pixels{0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, top | 0x464646 | (mmx ? 0x46000000 : 0),
                      top | 0x0E0E0E | (mmx ? 0x0E000000 : 0),
                      top | 0x4D4D4D | (mmx ? 0x4D000000 : 0), 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA}))
        << "mmx " << mmx;
    Pixels two(6, 0xAAAAAAAA);
    GFXBlur(two.data(), src.data(), 3, 2);
    EXPECT_EQ(two, Pixels(6, 0xAAAAAAAA));
  }
}

// The 6 x 2 image of 0x80101010 with draws 0x1234 and 0x0080.
Pixels noise_6x2(bool subtract, int32_t amplitude) {
  const Pixels src(12, 0x80101010);
  Pixels dst(12, 0xDDDDDDDD);
  // One draw for each row. Scripting also starts the call count again, which the checks for 0
  // calls rely on.
  script_rand({0x1234, 0x0080});
  (subtract ? GFXSubNoise : GFXAddNoise)(dst.data(), src.data(), amplitude, 6, 2);
  return dst;
}

TEST_F(Filters, NoiseDocumentedCases) {
  GFXEnableMMX(1);
  // The accumulator starts at 0 and climbs by the row's draw after each pair, carrying on into the
  // next row; its low byte is added to the colours. The bytes are 0x00, 0x34, 0x68, then 0x9C,
  // 0x1C, 0x9C, so the second pair goes from 0x10 to 0x44.
  EXPECT_EQ(noise_6x2(false, 255),
            (Pixels{0x80101010, 0x80101010, 0x80444444, 0x80444444, 0x80787878, 0x80787878,
                    0x80ACACAC, 0x80ACACAC, 0x802C2C2C, 0x802C2C2C, 0x80ACACAC, 0x80ACACAC}));
  EXPECT_EQ(scripted_rand().calls, 2);
  // Each of those bytes loses 255 - 128 = 127 and stops at 0: 0x9C gives 156 - 127 = 29 = 0x1D,
  // the others nothing.
  EXPECT_EQ(noise_6x2(false, 128),
            (Pixels{0x80101010, 0x80101010, 0x80101010, 0x80101010, 0x80101010, 0x80101010,
                    0x802D2D2D, 0x802D2D2D, 0x80101010, 0x80101010, 0x802D2D2D, 0x802D2D2D}));
  // 511 acts as 255, and 256 adds nothing, yet the image is still copied, unlike with amplitude 0.
  EXPECT_EQ(noise_6x2(false, 511), noise_6x2(false, 255));
  EXPECT_EQ(noise_6x2(false, 256), Pixels(12, 0x80101010));  // an exact copy
  Pixels sub(12, 0x80000000);
  sub[0] = sub[1] = 0x80101010;
  EXPECT_EQ(noise_6x2(true, 255), sub);
  // Amplitude 0, or the switch clear: nothing drawn, nothing written.
  EXPECT_EQ(noise_6x2(false, 0), Pixels(12, 0xDDDDDDDD));
  EXPECT_EQ(scripted_rand().calls, 0);
  GFXEnableMMX(0);
  EXPECT_EQ(noise_6x2(true, 255), Pixels(12, 0xDDDDDDDD));
  EXPECT_EQ(scripted_rand().calls, 0);
}

TEST_F(Filters, NoiseMatchesModel) {
  Rng rng(20);
  for (int iter = 0; iter < 3000; ++iter) {
    // Odd widths and heights beyond any fixed table included.
    const int32_t width = rng.in(-1, 25);
    const int32_t height = iter % 100 == 0 ? rng.in(4097, 5000) : rng.in(-1, 8);
    const int32_t n = std::max(width, 0) * std::max(height, 0);
    Pixels mem = rng.pixels(size_t(2 * n + 16));
    const int32_t src = 4, dst = rng.in(0, 3) == 0 ? src : src + n + 4;
    const int32_t amplitude = rng.in(0, 4) == 0 ? int32_t(rng.u32()) : rng.in(0, 300);
    const bool mmx = rng.in(0, 4) != 0, subtract = rng.coin();
    set_paths(mmx, rng.coin(), rng.coin());
    std::vector<int> drawn;
    for (int32_t i = 0; i < std::max(height, 0); ++i) drawn.push_back(int(rng.u32() & 0x7FFFFFFF));
    script_rand(drawn);
    Pixels want = mem;
    (subtract ? GFXSubNoise : GFXAddNoise)(mem.data() + dst, mem.data() + src, amplitude, width,
                                           height);
    const bool draws = mmx && amplitude != 0;
    model::noise(want, dst, src, subtract, amplitude, width, height, drawn, mmx);
    // One draw is due for each row even when the width is 0 or less.
    ASSERT_EQ(scripted_rand().calls, draws ? std::max(height, 0) : 0);
    ASSERT_TRUE(same(mem, want)) << width << "x" << height << " amplitude " << amplitude;
  }
}

TEST_F(Filters, NoiseOddWidthsKeepToTheirRows) {
  // Width 3: pairs (0, 1) and then pixel 2 alone, every row from its own
  // first pixel; the accumulator climbs after each.
  GFXEnableMMX(1);
  const Pixels src(6, 0x00000000);
  Pixels dst(6, 0xDDDDDDDD);
  script_rand({0x40, 0x40});
  GFXAddNoise(dst.data(), src.data(), 255, 3, 2);
  EXPECT_EQ(dst, (Pixels{0, 0, 0x404040, 0x808080, 0x808080, 0xC0C0C0}));
  // Width 1: the one pixel of each row is written.
  Pixels one(2, 0xDDDDDDDD);
  script_rand({0x40, 0x40});
  GFXAddNoise(one.data(), src.data(), 255, 1, 2);
  EXPECT_EQ(one, (Pixels{0, 0x404040}));
}

TEST_F(Filters, SliceNoiseDocumentedCases) {
  const Pixels rows = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  Pixels px = rows;
  script_rand({5, 2});  // offsets -1 and 0: the first value moves the last row
  // An offset is the draw modulo twice the amplitude, less the amplitude: 5 % 4 - 2 = -1 and 7 % 4
  // - 2 = 1. A negative one moves the row left, a positive one right, and the pixels left free
  // become 0.
  GFXAddSliceNoise(px.data(), 2, 4, 2);
  EXPECT_EQ(px, (Pixels{0x11, 0x22, 0x33, 0x44, 0x66, 0x77, 0x88, 0}));
  px = rows;
  script_rand({1, 7});  // offsets -1 and 1
  GFXAddSliceNoise(px.data(), 2, 4, 2);
  EXPECT_EQ(px, (Pixels{0, 0x11, 0x22, 0x33, 0x66, 0x77, 0x88, 0}));
  // Amplitude equal to the width: an offset of -width clears the row.
  px = rows;
  script_rand({0, 4});
  GFXAddSliceNoise(px.data(), 4, 4, 2);
  EXPECT_EQ(px, (Pixels{0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0}));
  // Refused amplitudes: nothing drawn or written.
  for (int32_t amplitude : {0, -1, 5}) {
    Pixels fresh = rows;
    script_rand({});
    GFXAddSliceNoise(fresh.data(), amplitude, 4, 2);
    EXPECT_EQ(fresh, rows) << amplitude;
    EXPECT_EQ(scripted_rand().calls, 0) << amplitude;
  }
}

TEST_F(Filters, SliceNoiseMatchesModel) {
  Rng rng(21);
  for (int iter = 0; iter < 2000; ++iter) {
    const int32_t width = rng.in(1, 30);
    const int32_t height = iter % 100 == 0 ? rng.in(601, 900) : rng.in(-1, 10);
    // Reaches past both ends of the accepted range, 1 to width.
    const int32_t amplitude = rng.in(-2, width + 2);
    const int32_t n = width * std::max(height, 0);
    Pixels mem = rng.pixels(size_t(n + 16));
    std::vector<int> drawn;
    for (int32_t i = 0; i < std::max(height, 0); ++i) drawn.push_back(int(rng.u32() & 0x7FFFFFFF));
    set_paths(rng.coin(), rng.coin(), rng.coin());
    script_rand(drawn);
    Pixels want = mem;
    EXPECT_FALSE(releases_mmx([&] { GFXAddSliceNoise(mem.data() + 8, amplitude, width, height); }));
    const bool draws = amplitude >= 1 && amplitude <= width;
    model::slice_noise(want, 8, amplitude, width, height, drawn);
    ASSERT_EQ(scripted_rand().calls, draws ? std::max(height, 0) : 0);
    ASSERT_TRUE(same(mem, want)) << width << "x" << height << " amplitude " << amplitude;
  }
}

}  // namespace
}  // namespace gfxtest
