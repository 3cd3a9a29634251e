// SPDX-License-Identifier: MIT
// One-bit masks, glyphs and strings against the reference model, clipped
// placements included, and the documented cases.
#include "gfx/simd/mono.h"

#include "model.h"
#include "support.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdlib>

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

// Long strings in fonts with long maps: strings of hundreds of characters,
// many of them missing from the map or repeated in it at any place in its
// first hundred characters; glyphs from empty to wider than 32 pixels,
// overlapping when the spacing is negative, and running off the right edge.
TEST_F(Mono, LongStringsMatchModel) {
  Rng rng(9);
  for (int iter = 0; iter < 600; ++iter) {
    model::Font font;
    font.height = rng.in(0, 18);
    const int glyphs = rng.in(0, 100);
    const int32_t widest = rng.coin() ? 9 : 40;
    std::vector<int32_t> widths;
    for (int g = 0; g < glyphs; ++g) widths.push_back(rng.in(0, widest));
    font.stripWidth = 1;
    for (int32_t w : widths) font.stripWidth += w;
    font.bits = random_strip(rng, (long long)font.stripWidth * std::max(1, font.height));
    for (int g = 0; g < glyphs; ++g) {
      const int32_t w = widths[size_t(g)];
      font.glyphs.push_back({uint16_t(rng.in(0, font.stripWidth - w)), uint16_t(w)});
      font.charMap += char('!' + rng.in(0, 60));
    }
    font.spacing = rng.in(-12, 3);
    const GFXFont rec = record_of(font);
    const GFXSize target{rng.in(1, 400), rng.in(1, 20)};
    const GFXPoint pos{rng.in(-30, target.width), rng.in(-2, target.height + 3)};
    std::string text;
    for (int i = rng.in(1, 300); i > 0; --i) text += char('!' + rng.in(0, 70));
    const int32_t drawType = rng.in(0, 2);
    const uint32_t color = rng.pixel();
    const size_t n = size_t(target.width * target.height);
    Pixels mem = rng.pixels(n + 2 * kGuard);
    Pixels want = mem;
    {
      FenceOff fence(mem, kGuard, n);
      GFXDrawString(mem.data() + kGuard, &target, &rec, text.c_str(), &pos, color, drawType);
    }
    model::string(want, kGuard, target, font, text, pos, color, drawType);
    ASSERT_TRUE(same(mem, want)) << "iteration " << iter;
  }
}

// A map of more than 65,536 characters: characters found early, late, only
// past the first 65,536 and not at all.
TEST_F(Mono, VeryLongMap) {
  model::Font font;
  font.height = 2;
  font.stripWidth = 3;
  font.bits = {0x3Bu};  // row 0 bits 1, 1, 0; row 1 bits 1, 1, 1
  font.charMap = "A" + std::string(70000, 'x') + "BxAyC";
  for (size_t k = 0; k < font.charMap.size(); ++k)
    font.glyphs.push_back({uint16_t(k % 2), uint16_t(1 + k % 2)});
  font.spacing = 1;
  const GFXFont rec = record_of(font);
  const GFXSize target{40, 3};
  const GFXPoint pos{1, 2};
  for (const std::string text : {"ABCzyA", "zzCC", "BAyxB"}) {
    Pixels mem(120, 0x10101010), want = mem;
    GFXDrawString(mem.data(), &target, &rec, text.c_str(), &pos, 0x00FF0000, 1);
    model::string(want, 0, target, font, text, pos, 0x00FF0000, 1);
    EXPECT_TRUE(same(mem, want)) << text;
    EXPECT_NE(mem, Pixels(120, 0x10101010)) << text;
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

// Three pages of memory, the first and the last read-only: a store to
// either faults.
class GuardedPages {
 public:
  GuardedPages() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    base_ = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, 3 * page_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
#else
    page_ = size_t(sysconf(_SC_PAGESIZE));
    void* m = mmap(nullptr, 3 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = m == MAP_FAILED ? nullptr : static_cast<unsigned char*>(m);
#endif
    if (base_ == nullptr) return;
    for (size_t i = 0; i < 3 * page_ / 4; ++i) words()[i] = 0x10203040u + uint32_t(i);
#if defined(_WIN32)
    DWORD old;
    ok_ = VirtualProtect(base_, page_, PAGE_READONLY, &old) &&
          VirtualProtect(base_ + 2 * page_, page_, PAGE_READONLY, &old);
#else
    ok_ = mprotect(base_, page_, PROT_READ) == 0 &&
          mprotect(base_ + 2 * page_, page_, PROT_READ) == 0;
#endif
  }
  ~GuardedPages() {
    if (base_ == nullptr) return;
#if defined(_WIN32)
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    munmap(base_, 3 * page_);
#endif
  }
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;

  bool ok() const { return base_ != nullptr && ok_; }
  uint32_t* words() const { return reinterpret_cast<uint32_t*>(base_); }
  // The first pixel of the writable page, and the first past it.
  uint32_t* writable_begin() const { return words() + page_ / 4; }
  uint32_t* writable_end() const { return words() + 2 * page_ / 4; }
  bool writable(const uint32_t* p) const { return p >= writable_begin() && p < writable_end(); }

 private:
  unsigned char* base_ = nullptr;
  size_t page_ = 0;
  bool ok_ = false;
};

// A mask, a glyph and a two-glyph string that are set only on pixels of the
// writable page, laid over a page boundary at every offset from the start of
// the span, so that every group of pixels that the lanes take whole meets
// the boundary somewhere. A store to a pixel whose bit is clear faults on
// the read-only page. With `check`, each result is compared with the model.
void draw_across_page_boundaries(bool check) {
  GuardedPages pages;
  ASSERT_TRUE(pages.ok());
  Rng rng(21);
  // tail: the read-only page follows the span's first k pixels; else it
  // holds them.
  for (bool tail : {true, false})
    for (int32_t k = 1; k <= 40; ++k)  // mask columns before the boundary
      for (int32_t w = k + 1; w <= k + 9; ++w)
        for (int32_t x = 0; x < 4; ++x)
          for (bool dense : {true, false}) {
            // Two rows; the one on the boundary is memory row 1 when the
            // read-only page follows, row 0 when it comes first.
            const GFXSize target{x + w + 1, 2}, mask{w, 2};
            const int32_t row = tail ? 1 : 0;
            uint32_t* const boundary = tail ? pages.writable_end() : pages.writable_begin();
            uint32_t* const px = boundary - k - x - row * target.width;
            std::vector<uint32_t> strip(size_t(2 * w + 31) / 32);
            for (int32_t r = 0; r < 2; ++r)
              for (int32_t j = 0; j < w; ++j) {
                const bool on = dense || rng.coin() || j == k - 1 || j == k;
                const int32_t b = r * w + j;
                if (on && pages.writable(px + r * target.width + x + j))
                  strip[size_t(b / 32)] |= 1u << (b % 32);
              }
            // Mask row 0 on memory row 0: y = H - 1.
            const GFXPoint at{x, 1};
            model::Font font;
            font.bits = strip;
            font.stripWidth = w;
            font.height = 2;
            font.glyphs = {
                {0, uint16_t(w / 2)}, {uint16_t(w / 2), uint16_t(w - w / 2)}, {0, uint16_t(w)}};
            font.charMap = "ABC";  // glyph 2 stands for C
            font.spacing = 0;
            const GFXFont rec = record_of(font);
            const uint32_t color = rng.pixel();
            for (int e = 0; e < 3; ++e)
              for (int entry = 0; entry < 3; ++entry) {
                const size_t n = size_t(target.width) * 2;
                Pixels want(px, px + n);
                switch (entry) {
                  case 0:
                    call_mask(Effect(e), px, &target, strip.data(), &mask, &at, color);
                    model::mask(want, 0, target, strip, mask, at, Effect(e), color);
                    break;
                  case 1:
                    call_glyph(Effect(e), px, &target, &rec, 2, &at, color);
                    model::glyph(want, 0, target, font, 2, at, Effect(e), color);
                    break;
                  default:
                    GFXDrawString(px, &target, &rec, "AB", &at, color, e);
                    model::string(want, 0, target, font, "AB", at, color, e);
                    break;
                }
                if (check) {
                  ASSERT_TRUE(same(Pixels(px, px + n), want))
                      << (tail ? "tail" : "head") << " k " << k << " w " << w << " x " << x
                      << (dense ? " dense" : " random") << " effect " << e << " entry " << entry;
                }
              }
          }
}

TEST_F(Mono, ClearBitsAreNeverStored) {
  // Faults first, in a process of their own, then the results.
  EXPECT_EXIT(
      {
        draw_across_page_boundaries(false);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "")
      << "a pixel whose bit is clear was stored to";
  if (!HasFailure()) draw_across_page_boundaries(true);
}

// The lanes table of the branch-free group stores: a lane whose bit is set
// stores to itself, and one whose bit is clear repeats the store of a lane
// whose bit is set, so no store reaches a pixel under a clear bit.
TEST(MonoLanes, SpreadStoresOnlyToSetLanes) {
  for (unsigned m = 0; m < 256; ++m)
    for (unsigned k = 0; k < 8; ++k) {
      const unsigned to = gfx::simd::kSpreadLanes.lane[m][k];
      ASSERT_LT(to, 8u) << m << " lane " << k;
      if (m >> k & 1) {
        EXPECT_EQ(to, k) << m << " lane " << k;
      } else if (m != 0) {
        EXPECT_TRUE(m >> to & 1) << m << " lane " << k << " stores to lane " << to;
      }
    }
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
