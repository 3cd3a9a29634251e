// One-bit masks, glyphs and strings against the reference model, clipped
// placements included, and the documented cases.
#include <cstdlib>

#include "model.h"
#include "support.h"

namespace gfxtest {
namespace {

using model::Effect;

class Mono : public Switches {
 protected:
  static constexpr size_t kGuard = 8;  // keeps the target on an 8-byte boundary
};

std::vector<uint32_t> random_strip(Rng& rng, long long bits) {
  // Exactly the words that hold the bits: reading past them is an error the
  // sanitizer build reports.
  std::vector<uint32_t> strip(size_t((bits + 31) / 32));
  for (auto& w : strip) w = rng.coin() ? rng.u32() : (rng.coin() ? 0 : ~0u);
  return strip;
}

void call_mask(Effect e, uint32_t* px, const GFXSize* ts, const uint32_t* bits, const GFXSize* ms,
               const GFXPoint* pos, uint32_t color) {
  switch (e) {
    case Effect::Put: GFXPutMonoBMP(px, ts, bits, ms, pos, color); break;
    case Effect::Add: GFXAddMonoBMP(px, ts, bits, ms, pos, color); break;
    case Effect::Sub: GFXSubMonoBMP(px, ts, bits, ms, pos, color); break;
  }
}

void call_glyph(Effect e, uint32_t* px, const GFXSize* ts, const GFXFont* f, int32_t g,
                const GFXPoint* pos, uint32_t color) {
  switch (e) {
    case Effect::Put: GFXPutMonoFontChr(px, ts, f, g, pos, color); break;
    case Effect::Add: GFXAddMonoFontChr(px, ts, f, g, pos, color); break;
    case Effect::Sub: GFXSubMonoFontChr(px, ts, f, g, pos, color); break;
  }
}

// A position that keeps the mask inside the target, or (clipped) one that
// lets it hang over any edge.
GFXPoint random_position(Rng& rng, GFXSize target, GFXSize mask, bool clipped) {
  if (clipped)
    return {rng.in(-mask.width - 2, target.width + 1), rng.in(-2, target.height + mask.height + 1)};
  return {rng.in(0, std::max(0, target.width - mask.width)), rng.in(0, target.height - 1)};
}

TEST_F(Mono, MasksMatchModel) {
  Rng rng(7);
  for (int iter = 0; iter < 5000; ++iter) {
    const GFXSize target{rng.in(1, 40), rng.in(1, 20)};
    const GFXSize mask{rng.in(-1, 70), rng.in(-1, 25)};
    const long long bits = std::max(0LL, (long long)mask.width * mask.height);
    const auto strip = random_strip(rng, std::max(bits, 1LL));
    const bool clipped = iter % 2;
    if (!clipped && mask.width > target.width) continue;
    const GFXPoint pos = random_position(rng, target, mask, clipped);
    const auto effect = Effect(iter % 3);
    const uint32_t color = rng.pixel();
    const size_t n = size_t(target.width * target.height);
    Pixels mem = rng.pixels(n + 2 * kGuard);
    Pixels want = mem;
    set_paths(rng.coin(), rng.coin(), rng.coin());
    {
      FenceOff fence(mem, kGuard, n);
      call_mask(effect, mem.data() + kGuard, &target, strip.data(), &mask, &pos, color);
    }
    model::mask(want, kGuard, target, strip, mask, pos, effect, color);
    ASSERT_TRUE(same(mem, want)) << "target " << target.width << "x" << target.height << " mask "
                                 << mask.width << "x" << mask.height << " at " << pos.x << ","
                                 << pos.y << " effect " << int(effect);
  }
}

model::Font random_font(Rng& rng) {
  model::Font f;
  f.height = rng.in(0, 12);
  f.stripWidth = rng.in(1, 120);
  f.bits = random_strip(rng, std::max(1LL, (long long)f.stripWidth * f.height));
  const int glyphs = rng.in(1, 12);
  for (int g = 0; g < glyphs; ++g) {
    const int32_t offset = rng.in(0, f.stripWidth - 1);
    f.glyphs.push_back({uint16_t(offset), uint16_t(rng.in(0, f.stripWidth - offset))});
  }
  // Characters from a small alphabet, so that some repeat and the text
  // meets characters that are missing.
  for (int g = 0; g < glyphs; ++g) f.charMap += char('a' + rng.in(0, 9));
  f.spacing = rng.in(-3, 4);
  return f;
}

GFXFont record_of(const model::Font& f) {
  return {f.bits.data(), f.stripWidth, f.height, f.glyphs.data(), f.charMap.c_str(), f.spacing};
}

TEST_F(Mono, GlyphsAndStringsMatchModel) {
  Rng rng(8);
  for (int iter = 0; iter < 4000; ++iter) {
    const model::Font font = random_font(rng);
    const GFXFont rec = record_of(font);
    const GFXSize target{rng.in(1, 60), rng.in(1, 16)};
    const GFXPoint pos{rng.in(-10, target.width), rng.in(-2, target.height + 3)};
    const uint32_t color = rng.pixel();
    const size_t n = size_t(target.width * target.height);
    Pixels mem = rng.pixels(n + 2 * kGuard);
    Pixels want = mem;
    set_paths(rng.coin(), rng.coin(), rng.coin());
    if (iter % 2) {
      const int32_t g = rng.in(0, int32_t(font.glyphs.size()) - 1);
      const auto effect = Effect(rng.in(0, 2));
      {
        FenceOff fence(mem, kGuard, n);
        call_glyph(effect, mem.data() + kGuard, &target, &rec, g, &pos, color);
      }
      model::glyph(want, kGuard, target, font, g, pos, effect, color);
    } else {
      std::string text;
      for (int i = rng.in(0, 8); i > 0; --i) text += char('a' + rng.in(0, 11));
      const int32_t drawType = rng.in(0, 5) == 0 ? rng.in(-1, 4) : rng.in(0, 2);
      {
        FenceOff fence(mem, kGuard, n);
        GFXDrawString(mem.data() + kGuard, &target, &rec, text.c_str(), &pos, color, drawType);
      }
      model::string(want, kGuard, target, font, text, pos, color, drawType);
    }
    ASSERT_TRUE(same(mem, want)) << "iteration " << iter;
  }
}

// A small target, every pixel 0x10101010 to start with.
struct Target {
  GFXSize size;
  Pixels px;
  Target(int32_t w, int32_t h) : size{w, h}, px(size_t(w * h), 0x10101010) {}
  std::vector<size_t> changed() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < px.size(); ++i)
      if (px[i] != 0x10101010) out.push_back(i);
    return out;
  }
};

TEST_F(Mono, DocumentedMask) {
  // 3 x 2 mask, strip word 0x35: row 0 bits 1,0,1; row 1 bits 0,1,1.
  const uint32_t strip[] = {0x35};
  const GFXSize mask{3, 2};
  struct Case {
    GFXPoint pos;
    std::vector<size_t> changed;
  } cases[] = {
      {{1, 2}, {5, 7, 10, 11}},  // rows 1 and 2 in memory
      {{1, 0}, {13, 15}},        // only row 0, on the last memory row
      {{1, 3}, {1, 3, 6, 7}},    // row 0 on memory row 0
      {{1, -1}, {}},             // below the bottom edge: nothing
  };
  for (const auto& c : cases) {
    Target t(4, 4);
    GFXPutMonoBMP(t.px.data(), &t.size, strip, &mask, &c.pos, 0xAABBCCDD);
    EXPECT_EQ(t.changed(), c.changed) << "y " << c.pos.y;
    for (size_t i : t.changed()) EXPECT_EQ(t.px[i], 0xAABBCCDDu);
  }
}

TEST_F(Mono, EffectsPerByte) {
  const uint32_t all[] = {~0u};
  const GFXSize one{1, 1};
  const GFXPoint at{0, 0};
  struct Case {
    Effect effect;
    uint32_t pixel, color, want;
  } cases[] = {
      {Effect::Put, 0xF0F0F0F0, 0x12345678, 0x12345678},
      {Effect::Add, 0xF0F0F0F0, 0x7F201008, 0xF0FFFFF8},
      {Effect::Sub, 0xF0F0F0F0, 0xFFF8F0E0, 0xF0000010},
  };
  for (const auto& c : cases) {
    uint32_t p = c.pixel;
    call_mask(c.effect, &p, &one, all, &one, &at, c.color);
    EXPECT_EQ(hex(p), hex(c.want)) << int(c.effect);
    // A clear bit leaves all four bytes alone.
    const uint32_t none[] = {0};
    p = c.pixel;
    call_mask(c.effect, &p, &one, none, &one, &at, c.color);
    EXPECT_EQ(p, c.pixel);
  }
}

TEST_F(Mono, ClippedMaskDrawsWhatFitsAndNothingElse) {
  // A full 3 x 3 mask hanging over each edge of a 4 x 4 target.
  const uint32_t strip[] = {0x1FF};
  const GFXSize mask{3, 3};
  struct Case {
    GFXPoint pos;
    std::vector<size_t> changed;
  } cases[] = {
      {{-1, 3}, {0, 1, 4, 5, 8, 9}},     // left edge
      {{2, 3}, {2, 3, 6, 7, 10, 11}},    // right edge
      {{0, 5}, {0, 1, 2}},               // mask rows 0 and 1 below memory row 0
      {{0, 1}, {8, 9, 10, 12, 13, 14}},  // row 2 above the top: dropped
      {{-5, 3}, {}},                     // entirely left
      {{4, 3}, {}},                      // entirely right
      {{0, 9}, {}},                      // entirely below memory row 0
  };
  for (const auto& c : cases) {
    Target t(4, 4);
    GFXPutMonoBMP(t.px.data(), &t.size, strip, &mask, &c.pos, 0xAABBCCDD);
    EXPECT_EQ(t.changed(), c.changed) << c.pos.x << "," << c.pos.y;
  }
}

// The 16 x 4 example font: strip width 8, height 2.
model::Font example_font() {
  model::Font f;
  // Row 0 bits 1,0,1,0,1,1,0,1 and row 1 bits 1,1,0,1,0,0,1,0, bit 0 first.
  f.bits = {0b10110101u | (0b01001011u << 8)};
  f.stripWidth = 8;
  f.height = 2;
  f.glyphs = {{0, 2}, {2, 3}, {5, 1}, {6, 2}};
  f.charMap = "ABCA";
  f.spacing = 1;
  return f;
}

TEST_F(Mono, DocumentedString) {
  const model::Font font = example_font();
  const GFXFont rec = record_of(font);
  Target t(16, 4);
  const GFXPoint pos{0, 1};
  GFXDrawString(t.px.data(), &t.size, &rec, "ADBC", &pos, 0x00FFFFFF, 0);
  // Memory row 2 at columns 0, 3, 5 and 7; row 3 at columns 0, 1 and 4.
  EXPECT_EQ(t.changed(), (std::vector<size_t>{32, 35, 37, 39, 48, 49, 52}));

  // Glyph 3 by number, whatever the map says.
  Target g(16, 4);
  GFXPutMonoFontChr(g.px.data(), &g.size, &rec, 3, &pos, 0x00FFFFFF);
  EXPECT_EQ(g.changed(), (std::vector<size_t>{33, 48}));

  for (int32_t drawType : {3, -1, 7}) {
    Target none(16, 4);
    GFXDrawString(none.px.data(), &none.size, &rec, "ABC", &pos, 0x00FFFFFF, drawType);
    EXPECT_TRUE(none.changed().empty()) << drawType;
  }
  Target empty(16, 4);
  GFXDrawString(empty.px.data(), &empty.size, &rec, "", &pos, 0x00FFFFFF, 0);
  model::Font noMap = font;
  noMap.charMap = "";
  const GFXFont noMapRec = record_of(noMap);
  GFXDrawString(empty.px.data(), &empty.size, &noMapRec, "ABC", &pos, 0x00FFFFFF, 0);
  EXPECT_TRUE(empty.changed().empty());
}

TEST_F(Mono, EmptyStringReadsNothingElse) {
  // An empty string returns before the target, the font or the position is
  // looked at, whatever the draw type.
  EXPECT_EXIT(
      {
        for (int32_t drawType : {0, 1, 2, 3})
          GFXDrawString(nullptr, nullptr, nullptr, "", nullptr, 0xFFFFFFFF, drawType);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "")
      << "an empty string read an argument";
}

TEST_F(Mono, NegativeSpacingOverlaps) {
  model::Font font = example_font();
  font.spacing = -2;
  const GFXFont rec = record_of(font);
  Target t(16, 4);
  const GFXPoint pos{3, 1};
  // B (3 wide) then A at pen 3 + 3 - 2 = 4, drawn with add over B.
  GFXDrawString(t.px.data(), &t.size, &rec, "BA", &pos, 0x01010101, 1);
  Pixels want(64, 0x10101010);
  model::string(want, 0, t.size, font, "BA", pos, 0x01010101, 1);
  EXPECT_TRUE(same(t.px, want));
  EXPECT_EQ(hex(t.px[48 + 4]), hex(0x10121212));  // both glyphs have this bit set
}

TEST_F(Mono, NeverTouchesMmxState) {
  const model::Font font = example_font();
  const GFXFont rec = record_of(font);
  Target t(16, 4);
  const GFXPoint pos{0, 1};
  const uint32_t strip[] = {0x35};
  const GFXSize mask{3, 2};
  for (bool on : {false, true}) {
    set_paths(on, on, false);
    EXPECT_FALSE(releases_mmx([&] {
      GFXAddMonoBMP(t.px.data(), &t.size, strip, &mask, &pos, 1);
      GFXSubMonoFontChr(t.px.data(), &t.size, &rec, 1, &pos, 1);
      GFXDrawString(t.px.data(), &t.size, &rec, "ABC", &pos, 1, 2);
    }));
  }
}

}  // namespace
}  // namespace gfxtest
