// SPDX-License-Identifier: MIT
// One-bit masks, glyphs and strings at any position around the target, on
// every path. The target, the strip, the glyph table, the character map and
// the text each sit in a buffer of their own, open exactly as far as the
// caller hands them over.
#include "harness.h"

namespace {

using namespace fuzz;
using model::Effect;

// Exactly the words that hold `bits` bits, each a mix of set and clear bits.
Buffer<uint32_t> strip(Fill& fill, long long bits) {
  // Callers pass width times height, with no padding between rows, and only the total is rounded
  // up to whole words: 0 bits take no word, 32 take one and 33 take two.
  Buffer<uint32_t> s(size_t((std::max(bits, 0LL) + 31) / 32));
  for (size_t i = 0; i < s.size(); ++i) {
    // The mixed half needs a second draw: r % 4 is 2 or 3 there, so bit 1 of r is always set.
    const uint32_t r = fill.u32();
    s[i] = r % 4 == 0 ? 0 : r % 4 == 1 ? ~0u : fill.u32();
  }
  return s;
}

// Members initialise in declaration order: n needs size and mem needs n, so that order must stay.
// The 16 extra elements are 8 guards on each side, and the 8 in pixels() is the same offset the
// fences and the model calls use.
struct Target {
  GFXSize size;
  long long n;
  Buffer<uint32_t> mem;
  Target(Input& in, Fill& fill)
      : size{in.size(1, 40, 300), in.size(1, 20, 200)},
        n((long long)size.width * size.height),
        mem(size_t(n + 16)) {
    fill_buffer(mem, fill);
    ctx.add("targetWidth", size.width);
    ctx.add("targetHeight", size.height);
  }
  uint32_t* pixels() { return mem.data() + 8; }
};

// Inside the target, hanging over an edge, or far off it.
GFXPoint position(Input& in, GFXSize target, GFXSize cell) {
  GFXPoint p;
  switch (in.u8() % 8) {
    case 0: p = {in.in(-100000, 100000), in.in(-100000, 100000)}; break;
    case 1:
    case 2:
      // A cell wider than the target, say 50 on 40, would make the upper bound negative, while
      // in() needs it no lower than 0; x is then 0. The row ignores the cell height, so a cell can
      // still hang over an edge.
      p = {in.in(0, std::max(0, target.width - cell.width)), in.in(0, target.height - 1)};
      break;
    default:
      // For a 40 by 20 target and an 8 by 6 cell, x runs from -10 to 41 and y from -2 to 27. The
      // clamps keep a negative mask size from narrowing these ranges.
      p = {in.in(-std::max(cell.width, 0) - 2, target.width + 1),
           in.in(-2, target.height + std::max(cell.height, 0) + 1)};
      break;
  }
  ctx.add("x", p.x);
  ctx.add("y", p.y);
  return p;
}

void mask(Input& in) {
  const auto effect = Effect(in.u8() % 3);
  static const char* const kNames[] = {"GFXPutMonoBMP", "GFXAddMonoBMP", "GFXSubMonoBMP"};
  ctx.start(kNames[int(effect)]);
  Fill fill(in.u32());
  const Paths p = set_switches(in);
  Target t(in, fill);
  const GFXSize size{in.u8() < 8 ? in.in(-2, 0) : in.size(1, 70, 500),
                     in.u8() < 8 ? in.in(-2, 0) : in.size(1, 25, 300)};
  ctx.add("maskWidth", size.width);
  ctx.add("maskHeight", size.height);
  const GFXPoint pos = position(in, t.size, size);
  const uint32_t color = in.value();
  ctx.add("color", color);
  // Both sides are tested, since -2 by -2 would otherwise count as 4 bits. An empty mask gets a
  // strip of no words, and its fence opens nothing.
  const long long bits =
      size.width > 0 && size.height > 0 ? (long long)size.width * size.height : 0;
  Buffer<uint32_t> bitsBuf = strip(fill, bits);
  const std::vector<uint32_t> words = bitsBuf.snapshot();
  Pixels want = t.mem.snapshot();
  Mmx got;
  {
    // The fences live only inside these braces: snapshot() reads the guards too, so it must run
    // after they are gone.
    Fence fenceTarget(t.mem, {pixels(8, t.n)});
    Fence fenceStrip(bitsBuf, {pixels(0, (long long)words.size())});
    uint32_t* px = t.pixels();
    const uint32_t* b = bitsBuf.data();
    got = probe([&] {
      switch (effect) {
        case Effect::Put: GFXPutMonoBMP(px, &t.size, b, &size, &pos, color); break;
        case Effect::Add: GFXAddMonoBMP(px, &t.size, b, &size, &pos, color); break;
        case Effect::Sub: GFXSubMonoBMP(px, &t.size, b, &size, &pos, color); break;
      }
    });
  }
  model::mask(want, 8, t.size, words, size, pos, effect, color);
  expect_same(t.mem.snapshot(), want, "pixels");
  expect_same(bitsBuf.snapshot(), words, "strip");
  expect_mmx(got, Mmx::Kept);
  expect_after(p);
}

// Characters of a small alphabet, two of them above 0x7F, so that some
// repeat, some are missing, and none is read as a negative index.
char character(Input& in) {
  static const char kAlphabet[] = "abcdefghij\xE9\xFF";
  // The - 1 leaves out the terminating zero, which would cut a text or a map short; 12 characters
  // remain.
  return kAlphabet[in.u8() % (sizeof kAlphabet - 1)];
}

// A font in buffers of its own, and its model.
struct Font {
  model::Font model;
  Buffer<uint32_t> bits;
  Buffer<GFXGlyph> glyphs;
  Buffer<char> charMap;
  GFXFont record;

  Font(Input& in, Fill& fill) : bits(0), glyphs(size_t(in.in(1, 12))), charMap(glyphs.size() + 1) {
    model.height = in.u8() < 8 ? 0 : in.size(1, 12, 100);
    model.stripWidth = in.size(1, 120, 4000);
    bits = strip(fill, (long long)model.stripWidth * model.height);
    model.bits = bits.snapshot();
    for (size_t g = 0; g < glyphs.size(); ++g) {
      const int32_t offset = in.in(0, std::min(model.stripWidth - 1, 0xFFFF));
      // Keeps the glyph within the strip: offset 100 in a strip of 120 allows widths 0 to 20. The
      // caps at 0xFFFF match the uint16_t fields; strips of at most 4000 stay below them.
      const int32_t width = in.in(0, std::min(model.stripWidth - offset, 0xFFFF));
      glyphs[g] = {uint16_t(offset), uint16_t(width)};
      model.glyphs.push_back(glyphs[g]);
      charMap[g] = character(in);
    }
    charMap[glyphs.size()] = 0;
    model.charMap.assign(charMap.data(), glyphs.size());
    model.spacing = in.in(-3, 4);
    // Must follow the assignment to bits, which replaces the first buffer; a pointer taken earlier
    // would dangle. The buffers stay owned by this Font.
    record = {bits.data(),   model.stripWidth, model.height,
              glyphs.data(), charMap.data(),   model.spacing};
    ctx.add("fontHeight", model.height);
    ctx.add("stripWidth", model.stripWidth);
    ctx.add("glyphs", long(glyphs.size()));
    ctx.add("spacing", model.spacing);
  }
};

void glyph_or_string(Input& in) {
  const bool string = in.flag();
  const auto effect = Effect(in.u8() % 3);
  static const char* const kNames[] = {"GFXPutMonoFontChr", "GFXAddMonoFontChr",
                                       "GFXSubMonoFontChr"};
  ctx.start(string ? "GFXDrawString" : kNames[int(effect)]);
  Fill fill(in.u32());
  const Paths p = set_switches(in);
  Target t(in, fill);
  Font font(in, fill);
  const int32_t g = in.in(0, int32_t(font.glyphs.size()) - 1);
  // A string is placed by the size of this one glyph too, though its text may hold up to 8
  // characters.
  const GFXPoint pos = position(in, t.size, {font.glyphs[size_t(g)].width, font.model.height});
  const uint32_t color = in.value();
  // 7 in 8 calls use 0 to 2; the others split between -1 to 4 and any 32-bit value. It is decoded
  // for a glyph call too, which does not use it.
  const int32_t drawType = in.u8() < 224 ? in.in(0, 2)
                           : in.flag()   ? in.in(-1, 4)
                                         : int32_t(in.u32());
  Buffer<char> text(size_t(in.in(0, 8)) + 1);
  for (size_t i = 0; i + 1 < text.size(); ++i) text[i] = character(in);
  text[text.size() - 1] = 0;
  ctx.add("glyph", g);
  ctx.add("color", color);
  ctx.add("drawType", drawType);
  ctx.add("textLength", long(text.size() - 1));
  Pixels want = t.mem.snapshot();
  Mmx got;
  {
    Fence fenceTarget(t.mem, {pixels(8, t.n)});
    Fence fenceBits(font.bits, {pixels(0, (long long)font.bits.size())});
    Fence fenceGlyphs(font.glyphs, {{0, sizeof(GFXGlyph) * font.glyphs.size()}});
    // The terminating zero is open as well, since it ends the map, but nothing beyond it.
    Fence fenceMap(font.charMap, {{0, font.charMap.size()}});
    Fence fenceText(text, {{0, text.size()}});
    uint32_t* px = t.pixels();
    got = probe([&] {
      if (string) {
        GFXDrawString(px, &t.size, &font.record, text.data(), &pos, color, drawType);
        return;
      }
      switch (effect) {
        case Effect::Put: GFXPutMonoFontChr(px, &t.size, &font.record, g, &pos, color); break;
        case Effect::Add: GFXAddMonoFontChr(px, &t.size, &font.record, g, &pos, color); break;
        case Effect::Sub: GFXSubMonoFontChr(px, &t.size, &font.record, g, &pos, color); break;
      }
    });
  }
  // A string does not use effect; drawType goes to the model in its place.
  if (string)
    model::string(want, 8, t.size, font.model, std::string(text.data()), pos, color, drawType);
  else
    model::glyph(want, 8, t.size, font.model, g, pos, effect, color);
  expect_same(t.mem.snapshot(), want, "pixels");
  expect_same(font.bits.snapshot(), font.model.bits, "strip");
  expect_mmx(got, Mmx::Kept);
  expect_after(p);
}

void one_call(Input& in) {
  if (in.u8() % 2)
    mask(in);
  else
    glyph_or_string(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return run_calls(data, size, one_call);
}
