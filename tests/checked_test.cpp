// SPDX-License-Identifier: MIT
// The checked build: each promise that the exports can see, broken (the call
// stops before touching memory, with one line that names the export, the
// argument, its value and the promise) and kept at its very limit (the call
// runs and draws as in any build).
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "model.h"
#include "support.h"

namespace gfxtest {
namespace {

constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
constexpr int32_t W = 4, H = 3;

struct Breach {
  std::string message;  // a regular expression for the whole line
  std::function<void()> call;
};

GFXSurface surface(uint32_t* pixels, int32_t width, int32_t height, int32_t mode = GFXMODE_FILL) {
  GFXSurface s{};
  s.pixels = pixels;
  s.width = width;
  s.height = height;
  s.color = 0x11223344u;
  s.mode = mode;
  s.pitch = 4 * width;
  s.alpha = 255;
  return s;
}

// A four-glyph font of two rows, its map "ABCA".
struct Font {
  uint32_t bits[1] = {0xFFFFFFFFu};
  GFXGlyph glyphs[6] = {{0, 2}, {2, 3}, {5, 1}, {6, 2}, {0, 1}, {1, 1}};
  GFXFont font{bits, 8, 2, glyphs, "ABCA", 1};
};

class Checked : public Switches {
 protected:
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  static void expect_breaches(const std::vector<Breach>& table) {
    for (const Breach& b : table) {
      SCOPED_TRACE(b.message);
      EXPECT_DEATH(b.call(), "^gfx: " + b.message + "\n$");
    }
  }
};

TEST_F(Checked, RectanglesInsideTheSurface) {
  Pixels px(W * H);
  auto fill = [&](GFXRect r, int32_t mode = GFXMODE_FILL) {
    return [&px, r, mode] {
      const GFXSurface s = surface(px.data(), W, H, mode);
      GFXFillRect(&s, &r);
    };
  };
  auto hline = [&](GFXRect r) {
    return [&px, r] {
      const GFXSurface s = surface(px.data(), W, H);
      GFXDrawHorizontalLine(&s, &r);
    };
  };
  auto vline = [&](GFXRect r, int32_t mode = GFXMODE_FILL) {
    return [&px, r, mode] {
      const GFXSurface s = surface(px.data(), W, H, mode);
      GFXDrawVerticalLine(&s, &r);
    };
  };
  expect_breaches({
      {R"(GFXFillRect: rect\.left = -1 is outside the surface \(width 4\))", fill({-1, 0, 1, 1})},
      {R"(GFXFillRect: rect\.right = 4 is outside the surface \(width 4\))", fill({0, 0, 4, 1})},
      {R"(GFXFillRect: rect\.bottom = 3 is outside the surface \(height 3\))", fill({0, 0, 1, 3})},
      {R"(GFXFillRect: rect\.top = -1 is outside the surface \(height 3\))", fill({0, -1, 1, 1})},
      {R"(GFXFillRect: rect\.right = 2147483647 is outside the surface \(width 4\))",
       fill({0, 0, kMax, kMax}, GFXMODE_ADDS)},
      {R"(GFXDrawHorizontalLine: rect\.left = -2147483648 is outside the surface \(width 4\))",
       hline({kMin, 0, 0, 0})},
      {R"(GFXDrawHorizontalLine: rect\.right = 4 is outside the surface \(width 4\))",
       hline({0, 0, 4, 0})},
      {R"(GFXDrawHorizontalLine: rect\.bottom = -1 is outside the surface \(height 3\))",
       hline({0, 0, 3, -1})},
      {R"(GFXDrawVerticalLine: rect\.left = 4 is outside the surface \(width 4\))",
       vline({4, 0, 0, 2})},
      {R"(GFXDrawVerticalLine: rect\.bottom = 3 is outside the surface \(height 3\))",
       vline({0, 0, 0, 3}, GFXMODE_ADD)},
      {R"(GFXDrawVerticalLine: rect\.top = -5 is outside the surface \(height 3\))",
       vline({0, -5, 0, 2}, GFXMODE_SUB)},
  });

  // At the limits, and with the fields an export does not read, or a mode
  // or a range that draws nothing, far outside: the calls run as always.
  const model::Surface ms{0, W, H, 0x11223344u, GFXMODE_FILL, 0};
  struct Kept {
    std::function<void()> call;
    std::function<void(Pixels&)> want;
  };
  const std::vector<Kept> kept = {
      {fill({0, 0, W - 1, H - 1}),
       [&](Pixels& m) {
         model::fill_rect(m, ms, {0, 0, W - 1, H - 1});
       }},
      {hline({0, kMin, W - 1, H - 1}),
       [&](Pixels& m) {
         model::horizontal_line(m, ms, {0, 0, W - 1, H - 1});
       }},
      {vline({W - 1, 0, kMax, H - 1}),
       [&](Pixels& m) {
         model::vertical_line(m, ms, {W - 1, 0, W - 1, H - 1}, false);
       }},
      {fill({kMax, kMin, kMin, kMax}), [](Pixels&) {}},
      {fill({-9, 0, 9, kMax}, 7), [](Pixels&) {}},
      {vline({kMin, kMin, 0, kMax}, GFXMODE_ADDS), [](Pixels&) {}},
      {hline({kMax, 0, kMin, -1}), [](Pixels&) {}},
  };
  for (const Kept& k : kept) {
    px.assign(W * H, 0xABABABABu);
    Pixels want = px;
    k.call();
    k.want(want);
    EXPECT_TRUE(same(px, want));
  }
}

TEST_F(Checked, LineEndPointsAndPitch) {
  Pixels px(W * H);
  auto line = [&](int32_t (*fn)(const GFXSurface*, const GFXPoint*, const GFXPoint*), GFXPoint a,
                  GFXPoint b, int32_t width = W, int32_t height = H, int32_t pitch = 4 * W) {
    return [&px, fn, a, b, width, height, pitch] {
      GFXSurface s =
          surface((long long)width * height <= W * H ? px.data() : nullptr, width, height);
      s.pitch = pitch;
      fn(&s, &a, &b);
    };
  };
  expect_breaches({
      {R"(GFXDrawLine: y2 = 2147483647 is outside the surface \(height 480\))",
       line(GFXDrawLine, {0, 0}, {0, kMax}, 640, 480, 2560)},
      // Today's walk of this line would write across the whole address space.
      {R"(GFXDrawLine: x1 = -2147483648 is outside the surface \(width 4\))",
       line(GFXDrawLine, {kMin, kMin}, {kMax, kMax})},
      {R"(GFXDrawLine: x2 = 4 is outside the surface \(width 4\))",
       line(GFXDrawLine, {0, 0}, {4, 1})},
      {R"(GFXDrawLine: y1 = -1 is outside the surface \(height 3\))",
       line(GFXDrawLine, {0, -1}, {1, 1})},
      {R"(GFXDrawLine: pitch = 12 is less than a row of the surface \(width 4\))",
       line(GFXDrawLine, {0, 0}, {1, 1}, W, H, 12)},
      {R"(GFXDrawLine: pitch = -15 is less than a row of the surface \(width 4\))",
       line(GFXDrawLine, {0, 0}, {1, 1}, W, H, -15)},
      {R"(GFXDrawLine: pitch = 0 is less than a row of the surface \(width 4\))",
       line(GFXDrawLine, {0, 0}, {0, 0}, W, H, 0)},
      {R"(GFXDrawAALine: x1 = -1 is outside the surface \(width 4\))",
       line(GFXDrawAALine, {-1, 0}, {3, 2})},
      {R"(GFXDrawAALine: y2 = 3 is outside the surface \(height 3\))",
       line(GFXDrawAALine, {0, 0}, {3, 3})},
      // A line much longer than steep walks its fixed point off its rows.
      {R"(GFXDrawAALine: the line from \(0, 0\) to \(70000, 1\) puts a pixel at y = -2, outside the surface \(height 2\))",
       line(GFXDrawAALine, {0, 0}, {70000, 1}, 70001, 2)},
      {R"(GFXDrawAALine: y1 = 40000 is beyond the fixed-point range \(-32767 to 32767\))",
       line(GFXDrawAALine, {0, 40000}, {99999, 39999}, 100000, 40001)},
      {R"(GFXDrawLineBlend: x2 = 2147483647 is outside the surface \(width 4\))",
       line(GFXDrawLineBlend, {0, 0}, {kMax, 0})},
      {R"(GFXDrawLineBlend: y1 = 3 is outside the surface \(height 3\))",
       line(GFXDrawLineBlend, {0, 3}, {0, 0})},
  });

  // A surface that leaves the fields a line does not read at 0 sets no
  // bounds there: the solid line reads neither width nor height, the others
  // not height.
  {
    px.assign(W * H, 0);
    GFXSurface s = surface(px.data(), 0, 0);
    s.pitch = 4 * W;
    const GFXPoint a{0, 0}, b{W - 1, H - 1};
    EXPECT_EQ(GFXDrawLine(&s, &a, &b), 1);
    EXPECT_EQ(px[W * H - 1], 0x11223344u);
    s.width = W;
    px.assign(W * H, 0);
    EXPECT_EQ(GFXDrawLineBlend(&s, &a, &b), 1);
    EXPECT_EQ(px[W * H - 1], 0x11223344u);
  }

  // Corner to corner, with the pitch at its shortest both ways.
  for (auto fn : {GFXDrawLine, GFXDrawAALine, GFXDrawLineBlend})
    for (int32_t pitch : {4 * W, -4 * W - 3, 4 * W + 3})
      for (GFXPoint a : {GFXPoint{0, 0}, GFXPoint{W - 1, H - 1}, GFXPoint{0, H - 1}})
        for (GFXPoint b : {GFXPoint{W - 1, 0}, GFXPoint{0, 0}, GFXPoint{W - 1, H - 1}}) {
          px.assign(W * H, 0xABABABABu);
          Pixels want = px;
          const bool negative = fn == GFXDrawLine && pitch < 0;
          const long long origin = negative ? (H - 1) * W : 0;
          if (fn == GFXDrawLine)
            for (GFXPoint q : model::line(a, b))
              want[size_t(origin + (long long)q.y * (negative ? -W : W) + q.x)] = 0x11223344u;
          if (fn == GFXDrawAALine)
            for (const auto& q : model::aa_line(a, b, 0x11223344u))
              want[size_t(q.y * W + q.x)] = q.value;
          if (fn == GFXDrawLineBlend)
            for (GFXPoint q : model::blend_line(a, b)) want[size_t(q.y * W + q.x)] = 0x11223344u;
          GFXSurface s = surface(px.data() + origin, W, H);
          s.pitch = pitch;
          EXPECT_EQ(fn(&s, &a, &b), 1);
          EXPECT_TRUE(same(px, want)) << a.x << "," << a.y << " to " << b.x << "," << b.y;
        }
}

TEST_F(Checked, NoiseAndBlurSizes) {
  // An address that leaves room for only 15 pixels before the end of memory.
  uint32_t* const top = reinterpret_cast<uint32_t*>(UINTPTR_MAX - 63);
  expect_breaches({
      {R"(GFXBlur: height = 2147483647 at width 2147483647 is 4611686014132420609 pixels, more than memory holds)",
       [] { GFXBlur(nullptr, nullptr, kMax, kMax); }},
      {R"(GFXBlur: height = 4 at width 4 is 16 pixels, more than memory holds)",
       [top] { GFXBlur(top, top, 4, 4); }},
      {R"(GFXAddNoise: height = 2147483647 at width 2147483647 is 4611686014132420609 pixels, more than memory holds)",
       [] {
         GFXEnableMMX(1);
         GFXAddNoise(nullptr, nullptr, 1, kMax, kMax);
       }},
      {R"(GFXSubNoise: height = 4 at width 4 is 16 pixels, more than memory holds)",
       [top] {
         GFXEnableMMX(1);
         GFXSubNoise(top, top, 1, 4, 4);
       }},
      {R"(GFXAddSliceNoise: height = 3 at width 4 is 12 pixels, more than memory holds)",
       [] { GFXAddSliceNoise(reinterpret_cast<uint32_t*>(UINTPTR_MAX - 47), 4, 4, 3); }},
      {R"(GFXAddSliceNoise: height = 2147483647 at width 2147483647 is 4611686014132420609 pixels, more than memory holds)",
       [] { GFXAddSliceNoise(nullptr, 1, kMax, kMax); }},
  });
  // Images that fit the address space but run past the memory that is there.
  Pixels small(12, 0x10101010u), other(12, 0x20202020u);
  uint32_t* const p = small.data();
  uint32_t* const q = other.data();
  expect_breaches({
      {R"(GFXBlur: height = 2147483647 at width 4 is 8589934588 pixels, past the memory mapped at 0x[0-9a-f]+)",
       [p, q] { GFXBlur(p, q, 4, kMax); }},
      {R"(GFXAddNoise: height = 2147483647 at width 4 is 8589934588 pixels, past the memory mapped at 0x[0-9a-f]+)",
       [p, q] {
         GFXEnableMMX(1);
         GFXAddNoise(p, q, 1, 4, kMax);
       }},
      {R"(GFXAddSliceNoise: height = 2147483647 at width 4 is 8589934588 pixels, past the memory mapped at 0x[0-9a-f]+)",
       [p] { GFXAddSliceNoise(p, 1, 4, kMax); }},
  });

  // Calls with nothing to do are not breaches, and real images run as
  // always (their results are tested elsewhere; here they must not stop).
  GFXBlur(nullptr, nullptr, kMax, 2);
  GFXAddSliceNoise(nullptr, 0, kMax, kMax);
  GFXAddSliceNoise(nullptr, 9, 4, 0);
  GFXAddSliceNoise(nullptr, kMax, kMax - 1, kMax);  // an amplitude it refuses, as always
  GFXAddSliceNoise(nullptr, -1, 4, 1);
  GFXEnableMMX(1);
  GFXAddNoise(nullptr, nullptr, 0, kMax, kMax);
  GFXAddNoise(nullptr, nullptr, 1, -1, 2);
  Pixels a(12, 0x10101010u), b(12, 0x20202020u);
  GFXBlur(a.data(), b.data(), 4, 3);
  EXPECT_EQ(a[5], 0x20202020u);
  GFXSubNoise(a.data(), b.data(), 255, 4, 3);
  GFXAddSliceNoise(a.data(), 4, 4, 3);
}

TEST_F(Checked, GlyphIndicesReadOnlyTheTable) {
  Font f;
  const GFXSize target{W, H};
  const GFXPoint at{0, H - 1};
  Pixels px(W * H, 0);
  using Draw =
      void (*)(uint32_t*, const GFXSize*, const GFXFont*, int32_t, const GFXPoint*, uint32_t);
  const std::pair<const char*, Draw> exports[] = {{"GFXPutMonoFontChr", GFXPutMonoFontChr},
                                                  {"GFXAddMonoFontChr", GFXAddMonoFontChr},
                                                  {"GFXSubMonoFontChr", GFXSubMonoFontChr}};
  for (auto [name, draw] : exports) {
    expect_breaches({
        {std::string(name) + R"(: glyphIndex = -1 is negative)",
         [&, draw = draw] { draw(px.data(), &target, &f.font, -1, &at, ~0u); }},
        {std::string(name) + R"(: glyphIndex = -2147483648 is negative)",
         [&, draw = draw] { draw(px.data(), &target, &f.font, kMin, &at, ~0u); }},
    });
    // A glyph is drawn by its number whatever the character map holds: the
    // last glyph of the map, glyphs past a shorter map or an empty one, and
    // any glyph of a font without a map.
    constexpr uint32_t kOld = 0x00808080u;
    struct Case {
      const char* map;
      int32_t glyph;
      int columns;
    };
    for (const Case& c : {Case{"ABCA", 3, 2}, Case{"AB", 3, 2}, Case{"ABCA", 5, 1}, Case{"", 0, 2},
                          Case{nullptr, 5, 1}}) {
      SCOPED_TRACE(std::string(name) + " glyph " + std::to_string(c.glyph));
      GFXFont font = f.font;
      font.charMap = c.map;
      px.assign(W * H, kOld);
      draw(px.data(), &target, &font, c.glyph, &at, 0x00404040u);
      for (int x = 0; x < W; ++x) EXPECT_EQ(px[size_t(x)] != kOld, x < c.columns) << x;
    }
  }
  // Strings look their glyphs up in the map; nothing to check there.
  px.assign(W * H, 0);
  GFXDrawString(px.data(), &target, &f.font, "AXA", &at, 0x00FFFFFFu, GFXMODE_FILL);
  EXPECT_EQ(px[0], 0x00FFFFFFu);
  EXPECT_EQ(px[3], 0x00FFFFFFu);
}

// Freeing what is not a block handed out is defined (it returns 0 and
// changes nothing), so the checked build only names it and goes on.
TEST_F(Checked, FreeOfWhatIsNotABlockWarnsAndReturnsZero) {
  // Alone, and among enough blocks that the registry's index has grown.
  for (int others : {0, 3000}) {
    SCOPED_TRACE(others);
    std::vector<void*> held(static_cast<size_t>(others));
    for (auto& p : held) p = GFXAlloc(16);
    int local = 0;
    auto* a = static_cast<uint32_t*>(GFXAlloc(32));
    ASSERT_NE(a, nullptr);
    for (int k = 0; k < 8; ++k) a[k] = 0xA5A5A5A5u;
    void* freed = GFXAlloc(32);
    ASSERT_EQ(GFXFree(freed), 1);
    const std::regex line(
        "gfx: GFXFree: address = 0x[0-9a-f]+ was not handed out by GFXAlloc, or is already "
        "freed; returns 0\n");
    for (void* address : {static_cast<void*>(&local), static_cast<void*>(a + 4), freed}) {
      ::testing::internal::CaptureStderr();
      const int32_t result = GFXFree(address);
      const std::string said = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(std::regex_match(said, line)) << said;
    }
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(GFXFree(nullptr), 0);  // like free(NULL), not worth a line
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // The block is still there, whole, and frees once.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(a[k], 0xA5A5A5A5u);
    EXPECT_EQ(GFXFree(a), 1);
    for (void* p : held) ASSERT_EQ(GFXFree(p), 1);
  }
}

}  // namespace
}  // namespace gfxtest
