// SPDX-License-Identifier: MIT
// The solid, antialiased and blended lines against the reference model, and
// the documented cases.
#include <map>
#include <utility>

#include "model.h"
#include "support.h"

namespace gfxtest {
namespace {

class Lines : public Switches {};

// A buffer of `height` rows of `width` pixels between guard pixels; rows
// may run up or down in memory.
struct Canvas {
  static constexpr int32_t kGuard = 9;
  int32_t width, height, step;  // step: pixels from row y to row y + 1
  Pixels mem;
  Canvas(Rng& rng, int32_t w, int32_t h, bool down)
      : width(w), height(h), step(down ? -w : w), mem(rng.pixels(size_t(w * h + 2 * kGuard))) {}
  // Element of (x, y), rows counted from the `pixels` pointer.
  long long at(int32_t x, int32_t y) const { return origin() + (long long)y * step + x; }
  long long origin() const { return kGuard + (step < 0 ? (long long)(height - 1) * width : 0); }
  GFXSurface surface(uint32_t color) {
    GFXSurface s{};
    s.pixels = mem.data() + origin();
    s.width = step;  // the antialiased and blended lines step rows by width
    s.height = 12345;
    s.color = color;
    s.mode = 3;
    s.color2 = 0xFFFFFFFF;
    s.alpha = 255;
    s.pitch = 4 * step;
    return s;
  }
};

GFXPoint random_point(Rng& rng, int32_t w, int32_t h, int32_t margin) {
  return {rng.in(0, w - 1 - margin), rng.in(0, h - 1 - margin)};
}

// A canvas and a line on it: now and then a long shallow one, now and then a
// single point. `margin` keeps room past the right and bottom edges.
struct LineCase {
  Canvas cv;
  GFXPoint a, b;
  LineCase(Rng& rng, int iter, int32_t margin)
      : cv(rng, iter % 10 == 0 ? 700 : rng.in(1 + margin, 40),
           iter % 10 == 0 ? 4 : rng.in(1 + margin, 30), rng.coin()),
        a(random_point(rng, cv.width, cv.height, margin)),
        b(rng.in(0, 7) == 0 ? a : random_point(rng, cv.width, cv.height, margin)) {}
};

std::ostream& operator<<(std::ostream& os, const LineCase& c) {
  return os << "(" << c.a.x << "," << c.a.y << ") -> (" << c.b.x << "," << c.b.y << ") on "
            << c.cv.width << "x" << c.cv.height;
}

TEST_F(Lines, SolidLineMatchesModel) {
  Rng rng(4);
  for (int iter = 0; iter < 4000; ++iter) {
    LineCase lc(rng, iter, 0);
    auto& [cv, a, b] = lc;
    GFXSurface s = cv.surface(rng.pixel());
    // Only pitch / 4, truncated toward zero, is used.
    const int32_t extra = rng.in(0, 3);
    s.pitch = s.pitch < 0 ? s.pitch - extra : s.pitch + extra;
#ifndef GFX_CHECKED  // where the checked build takes its columns from
    s.width = rng.in(-5, 5);
#endif
    set_paths(rng.coin(), rng.coin(), rng.coin());
    Pixels want = cv.mem;
    for (const GFXPoint& p : model::line(a, b)) want[size_t(cv.at(p.x, p.y))] = s.color;
    ASSERT_EQ(GFXDrawLine(&s, &a, &b), 1);
    ASSERT_TRUE(same(cv.mem, want)) << lc << " pitch " << s.pitch;
  }
}

TEST_F(Lines, AntialiasedLineMatchesModel) {
  Rng rng(5);
  for (int iter = 0; iter < 4000; ++iter) {
    LineCase lc(rng, iter, 1);  // the second pixel of a step lies one row or column beyond
    auto& [cv, a, b] = lc;
    GFXSurface s = cv.surface(rng.pixel());
    s.pitch = 3;
    set_paths(rng.coin(), rng.coin(), rng.coin());
    Pixels want = cv.mem;
    for (const auto& p : model::aa_line(a, b, s.color)) want[size_t(cv.at(p.x, p.y))] = p.value;
    ASSERT_EQ(GFXDrawAALine(&s, &a, &b), 1);
    ASSERT_TRUE(same(cv.mem, want)) << lc;
  }
}

TEST_F(Lines, BlendedLineMatchesModel) {
  Rng rng(6);
  for (int iter = 0; iter < 4000; ++iter) {
    LineCase lc(rng, iter, 0);
    auto& [cv, a, b] = lc;
    GFXSurface s = cv.surface(rng.pixel());
    s.alpha = rng.in(0, 3) == 0 ? rng.in(-300, 600) : rng.in(0, 255);
    s.pitch = 1;
    set_paths(rng.coin(), rng.coin(), rng.coin());
    Pixels want = cv.mem;
    for (const GFXPoint& p : model::blend_line(a, b)) {
      uint32_t& px = want[size_t(cv.at(p.x, p.y))];
      px = model::blend_mix(px, s.color, s.alpha);
    }
    ASSERT_EQ(GFXDrawLineBlend(&s, &a, &b), 1);
    ASSERT_TRUE(same(cv.mem, want)) << lc << " alpha " << s.alpha;
  }
}

// What a line leaves on a clean 10 x 10 canvas, as (x, y) -> value.
using Written = std::map<std::pair<int, int>, uint32_t>;

template <class Draw>
Written draw_on_clean(uint32_t color, Draw draw) {
  Pixels px(100, 0xEEEEEEEE);
  GFXSurface s{};
  s.pixels = px.data();
  s.width = 10;
  s.pitch = 40;
  s.color = color;
  s.alpha = 255;
  draw(s);
  Written w;
  for (int i = 0; i < 100; ++i)
    if (px[size_t(i)] != 0xEEEEEEEE) w[{i % 10, i / 10}] = px[size_t(i)];
  return w;
}

Written solid(GFXPoint a, GFXPoint b) {
  return draw_on_clean(1, [&](GFXSurface& s) { GFXDrawLine(&s, &a, &b); });
}

Written points(std::initializer_list<std::pair<int, int>> pts, uint32_t v = 1) {
  Written w;
  for (auto p : pts) w[p] = v;
  return w;
}

TEST_F(Lines, SolidLineDocumentedCases) {
  EXPECT_EQ(solid({1, 1}, {1, 1}), points({{1, 1}}));
  EXPECT_EQ(solid({0, 0}, {4, 1}), points({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}}));
  // The walk starts at `from`: the reverse lights other pixels.
  EXPECT_EQ(solid({4, 1}, {0, 0}), points({{4, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 0}}));
  EXPECT_EQ(solid({0, 0}, {4, 2}), points({{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}));
  EXPECT_EQ(solid({0, 0}, {3, 3}), points({{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(solid({5, 2}, {1, 2}), points({{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}}));
  EXPECT_EQ(solid({3, 7}, {3, 4}), points({{3, 4}, {3, 5}, {3, 6}, {3, 7}}));
}

TEST_F(Lines, SolidLineNegativePitch) {
  // pixels at the start of the last row; row 1 is the row stored before it.
  for (int32_t pitch : {-40, -43}) {
    Pixels px(30, 0);
    GFXSurface s{};
    s.pixels = px.data() + 20;
    s.pitch = pitch;
    s.color = 7;
    const GFXPoint a{0, 0}, b{0, 2};
    GFXDrawLine(&s, &a, &b);
    EXPECT_EQ(px[20], 7u);
    EXPECT_EQ(px[10], 7u);
    EXPECT_EQ(px[0], 7u);
  }
  // -99 bytes step -24 pixels, not -25.
  Pixels px(60, 0);
  GFXSurface s{};
  s.pixels = px.data() + 50;
  s.pitch = -99;
  s.color = 9;
  const GFXPoint a{1, 1}, b{1, 1};
  GFXDrawLine(&s, &a, &b);
  EXPECT_EQ(px[50 - 24 + 1], 9u);
}

Written aa(GFXPoint a, GFXPoint b, uint32_t color = 0x00FFFFFF) {
  return draw_on_clean(color, [&](GFXSurface& s) { GFXDrawAALine(&s, &a, &b); });
}

TEST_F(Lines, AntialiasedLineDocumentedCases) {
  EXPECT_EQ(aa({1, 1}, {1, 1}, 0xAABBCCDD), points({{1, 1}}, 0xAABBCCDD));
  EXPECT_EQ(aa({1, 3}, {6, 3}, 0xAABBCCDD),
            points({{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}, 0xAABBCCDD));
  const Written shallow = {{{2, 2}, 0xFFFFFF}, {{2, 3}, 0},        {{3, 2}, 0x808080},
                           {{3, 3}, 0x7F7F7F}, {{4, 2}, 0},        {{4, 3}, 0xFFFFFF},
                           {{5, 3}, 0x808080}, {{5, 4}, 0x7F7F7F}, {{6, 3}, 0},
                           {{6, 4}, 0xFFFFFF}};
  EXPECT_EQ(aa({2, 2}, {6, 4}), shallow);
  EXPECT_EQ(aa({6, 4}, {2, 2}), shallow);
  const Written rising = {
      {{2, 5}, 0}, {{2, 6}, 0xFFFFFF}, {{3, 5}, 0x7F7F7F}, {{3, 6}, 0x808080}, {{4, 5}, 0xFFFFFF},
      {{4, 6}, 0}, {{5, 4}, 0x7F7F7F}, {{5, 5}, 0x808080}, {{6, 4}, 0xFFFFFF}, {{6, 5}, 0}};
  EXPECT_EQ(aa({2, 6}, {6, 4}), rising);
  const Written diagonal = {{{0, 0}, 0xFFFFFF}, {{1, 1}, 0xFFFFFF}, {{2, 2}, 0xFFFFFF},
                            {{3, 3}, 0xFFFFFF}, {{1, 0}, 0},        {{0, 1}, 0},
                            {{1, 2}, 0},        {{2, 3}, 0}};
  EXPECT_EQ(aa({0, 0}, {3, 3}), diagonal);
  const uint32_t steep[][2] = {{0xFFFFFF, 0},        {0xD5D5D5, 0x2A2A2A}, {0xAAAAAA, 0x555555},
                               {0x808080, 0x7F7F7F}, {0x555555, 0xAAAAAA}, {0x2A2A2A, 0xD5D5D5},
                               {0, 0xFFFFFF}};
  Written want;
  for (int y = 2; y <= 8; ++y) want[{2, y}] = steep[y - 2][0], want[{3, y}] = steep[y - 2][1];
  EXPECT_EQ(aa({2, 2}, {3, 8}), want);
  // The mask is an AND, not a product: coverage 0x80 of 0x00FF8040.
  EXPECT_EQ(aa({2, 2}, {6, 4}, 0x00FF8040).at({3, 2}), 0x00808000u);
}

TEST_F(Lines, AntialiasedLongShallowLineEndsShortOfFull) {
  Pixels px(601 * 2, 0xEEEEEEEE);
  GFXSurface s{};
  s.pixels = px.data();
  s.width = 601;
  s.color = 0x00FFFFFF;
  const GFXPoint a{0, 0}, b{600, 1};
  GFXDrawAALine(&s, &a, &b);
  EXPECT_EQ(hex(px[600]), hex(0x020202));
  EXPECT_EQ(hex(px[601 + 600]), hex(0xFDFDFD));
}

TEST_F(Lines, BlendDocumentedCases) {
  struct Case {
    uint32_t pixel, color;
    int32_t alpha;
    uint32_t want;
  } cases[] = {
      {0x12345678, 0xAABBCCDD, 255, 0xAABBCCDD},
      {0x00FFFFFF, 0, 0, 0x00FEFEFE},
      {0, 0x00FFFFFF, 0, 0},
      {0x77777777, 0xAABBCCDD, 0, 0xAA777677},
      {0x80808080, 0x10203040, 128, 0x104E565E},
  };
  for (const auto& c : cases) {
    uint32_t px = c.pixel;
    GFXSurface s{};
    s.pixels = &px;
    s.width = 1;
    s.color = c.color;
    s.alpha = c.alpha;
    const GFXPoint p{0, 0};
    EXPECT_EQ(GFXDrawLineBlend(&s, &p, &p), 1);
    EXPECT_EQ(hex(px), hex(c.want)) << hex(c.pixel) << " alpha " << c.alpha;
    EXPECT_EQ(hex(model::blend_mix(c.pixel, c.color, c.alpha)), hex(c.want));
  }
}

TEST_F(Lines, BlendOrderDoesNotMatterAndRepeatsMix) {
  auto blended = [](GFXPoint a, GFXPoint b, int times) {
    return draw_on_clean(0, [&](GFXSurface& s) {
      s.alpha = 128;
      for (int i = 0; i < times; ++i) GFXDrawLineBlend(&s, &a, &b);
    });
  };
  const uint32_t once = model::blend_mix(0xEEEEEEEE, 0, 128);
  EXPECT_EQ(blended({0, 0}, {4, 1}, 1), points({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}}, once));
  EXPECT_EQ(blended({4, 1}, {0, 0}, 1), points({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 1}}, once));
  EXPECT_EQ(blended({0, 0}, {1, 4}, 1), points({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 4}}, once));
  EXPECT_EQ(blended({1, 4}, {0, 0}, 1), points({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 4}}, once));
  EXPECT_EQ(blended({3, 3}, {3, 3}, 2), points({{3, 3}}, model::blend_mix(once, 0, 128)));
}

TEST_F(Lines, MmxState) {
  GFXTEST_SKIP_WITHOUT_MMX_STATE();
  Pixels px(100, 0);
  GFXSurface s{};
  s.pixels = px.data();
  s.width = 10;
  s.pitch = 40;
  const GFXPoint a{1, 1}, b{7, 4};
  for (bool mmx : {false, true})
    for (bool lock : {false, true}) {
      set_paths(mmx, mmx, lock);
      // The solid and antialiased lines never touch it; the blended line always releases.
      EXPECT_FALSE(releases_mmx([&] { GFXDrawLine(&s, &a, &b); }));
      EXPECT_FALSE(releases_mmx([&] { GFXDrawAALine(&s, &a, &b); }));
      EXPECT_TRUE(releases_mmx([&] { GFXDrawLineBlend(&s, &a, &b); }));
      EXPECT_TRUE(releases_mmx([&] { GFXDrawLineBlend(&s, &a, &a); }));
    }
}

}  // namespace
}  // namespace gfxtest
