// SPDX-License-Identifier: MIT
// gfx_font on real font files: a scalable face (DejaVu Sans Mono) and a
// bitmap face (Terminus, PCF). Each built font is checked against FreeType's
// own rendering of the same glyphs, and a string drawn with GFXDrawString
// against a golden image in tests/golden.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gfx/gfx.h>
#include <gfx/gfx_font.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct FontFile {
  const char* name;
  const char* path;
  int32_t pixelSize;
};

void PrintTo(const FontFile& f, std::ostream* os) { *os << f.name; }

const FontFile kFonts[] = {
    {"DejaVuSansMono16", GFX_TEST_FONT_SCALABLE, 16},
    {"Terminus16", GFX_TEST_FONT_BITMAP, 16},
};

struct FontDeleter {
  void operator()(GFXLoadedFont* f) const { gfxfont_free(f); }
};
using FontPtr = std::unique_ptr<GFXLoadedFont, FontDeleter>;

FontPtr load(const FontFile& file, const unsigned char* chars = nullptr, int32_t count = 0) {
  GFXLoadedFont* font = nullptr;
  char message[256];
  const GFXFontStatus status =
      gfxfont_load(file.path, file.pixelSize, chars, count, &font, message, sizeof message);
  EXPECT_EQ(status, GFXFONT_OK) << message;
  EXPECT_NE(font, nullptr);
  return FontPtr(font);
}

bool strip_bit(const GFXFont& f, int64_t bit) { return (f.bits[bit >> 5] >> (bit & 31)) & 1u; }

std::string latin1() {
  std::string s;
  for (int c = 32; c <= 126; ++c) s += char(c);
  for (int c = 160; c <= 255; ++c) s += char(c);
  return s;
}

// FreeType itself, set up independently of the library.
struct Reference {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  Reference(const FontFile& file) {
    if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("FreeType");
    if (FT_New_Face(library, file.path, 0, &face) != 0) throw std::runtime_error(file.path);
    if (FT_IS_SCALABLE(face)) {
      FT_Set_Pixel_Sizes(face, 0, FT_UInt(file.pixelSize));
    } else {
      int strike = -1;
      for (int i = 0; i < face->num_fixed_sizes; ++i)
        if (face->available_sizes[i].y_ppem == file.pixelSize * 64) strike = i;
      if (strike < 0 || FT_Select_Size(face, strike) != 0) throw std::runtime_error("strike");
    }
  }
  ~Reference() {
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  int ascent() const { return int((face->size->metrics.ascender + 63) >> 6); }
  int descent() const { return int((-face->size->metrics.descender + 63) >> 6); }
  // Renders character c monochrome; the slot holds the result.
  FT_GlyphSlot render(unsigned char c) const {
    const FT_UInt glyph = FT_Get_Char_Index(face, c);
    EXPECT_NE(glyph, 0u) << "U+" << std::hex << int(c);
    EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO), 0);
    return face->glyph;
  }
};

bool bitmap_pixel(const FT_Bitmap& b, int row, int column) {
  const unsigned char* top = b.buffer;
  if (b.pitch < 0) top -= ptrdiff_t(b.pitch) * (b.rows - 1);
  return (top[ptrdiff_t(row) * b.pitch + column / 8] >> (7 - column % 8)) & 1;
}

class RealFont : public testing::TestWithParam<FontFile> {};

// Every printable Latin-1 character, each glyph as wide as FreeType's
// advance, laid side by side, and each glyph's strip rows exactly FreeType's
// monochrome bitmap: bottom row of the cell first, baseline on top of row
// `descent`, the bitmap at its bearings. Neither font has ink outside the
// cell, so every rendered pixel must be found in the strip.
TEST_P(RealFont, StripIsWhatFreeTypeRenders) {
  const FontPtr font = load(GetParam());
  ASSERT_TRUE(font);
  const GFXFont& f = *gfxfont_record(font.get());
  const Reference ref(GetParam());
  const std::string chars = latin1();
  ASSERT_STREQ(f.charMap, chars.c_str());
  EXPECT_EQ(f.height, ref.ascent() + ref.descent());
  EXPECT_EQ(f.spacing, 0);

  int64_t column = 0;
  for (size_t g = 0; g < chars.size(); ++g) {
    const unsigned char c = static_cast<unsigned char>(chars[g]);
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << int(c));
    const FT_GlyphSlot slot = ref.render(c);
    const GFXGlyph glyph = f.glyphs[g];
    EXPECT_EQ(int64_t(glyph.width) * 64, slot->advance.x);
    EXPECT_EQ(glyph.offset, column);
    column += glyph.width;
    const FT_Bitmap& bm = slot->bitmap;
    ASSERT_TRUE(bm.rows == 0 || bm.pixel_mode == FT_PIXEL_MODE_MONO);
    int ink = 0, found = 0;
    for (unsigned i = 0; i < bm.rows; ++i)
      for (unsigned j = 0; j < bm.width; ++j) ink += bitmap_pixel(bm, int(i), int(j));
    for (int r = 0; r < f.height; ++r) {
      for (int k = 0; k < glyph.width; ++k) {
        const int i = slot->bitmap_top - 1 - (r - ref.descent()), j = k - slot->bitmap_left;
        const bool expected =
            i >= 0 && i < int(bm.rows) && j >= 0 && j < int(bm.width) && bitmap_pixel(bm, i, j);
        const bool got = strip_bit(f, int64_t(glyph.offset) + int64_t(r) * f.stripWidth + k);
        EXPECT_EQ(got, expected) << "strip row " << r << ", glyph column " << k;
        found += got;
      }
    }
    EXPECT_EQ(found, ink) << "pixels of the bitmap missing from the strip";
  }
  EXPECT_EQ(f.stripWidth, column);
  // Nothing set past the last strip bit, in the last word.
  const int64_t end = int64_t(f.stripWidth) * f.height;
  for (int64_t bit = end; bit < (end + 31) / 32 * 32; ++bit) EXPECT_FALSE(strip_bit(f, bit));
}

// A plain PBM (P1): picture rows from the top, 1 for a set pixel.
std::string to_pbm(const std::vector<uint32_t>& px, int width, int height, uint32_t ink) {
  std::ostringstream out;
  out << "P1\n" << width << " " << height << "\n";
  for (int t = 0; t < height; ++t) {
    const uint32_t* row = px.data() + size_t(height - 1 - t) * size_t(width);  // bottom-up
    for (int x = 0; x < width; ++x) out << (row[x] == ink ? '1' : '0');
    out << "\n";
  }
  return out.str();
}

// A line of text, drawn with GFXDrawString onto a 2-pixel margin, matches
// the golden image of that font (upright: rows from the top of the picture).
TEST_P(RealFont, DrawnStringMatchesGolden) {
  const FontPtr font = load(GetParam());
  ASSERT_TRUE(font);
  const GFXFont& f = *gfxfont_record(font.get());
  const char* text = "Hello, gfx! gjpqy \xC0\xE9\xDF\xF1 0123";  // Àéßñ in Latin-1
  int advance = 0;
  for (const char* p = text; *p; ++p)
    advance += f.glyphs[std::strchr(f.charMap, *p) - f.charMap].width;
  const int width = advance + 4, height = f.height + 4;
  const uint32_t background = 0x00102030, ink = 0x00F0E0D0;
  std::vector<uint32_t> px(size_t(width) * size_t(height), background);
  const GFXSize size{width, height};
  const GFXPoint at{2, height - 3};  // the cell's bottom edge on memory row 2
  GFXDrawString(px.data(), &size, &f, text, &at, ink, 0);
  for (int m = 0; m < height; ++m)
    for (int x = 0; x < width; ++x)
      if (m < 2 || m >= height - 2 || x < 2 || x >= width - 2) {
        ASSERT_EQ(px[size_t(m) * size_t(width) + size_t(x)], background) << "margin touched";
      }
  const std::string actual = to_pbm(px, width, height, ink);

  std::string golden = GFX_TEST_GOLDEN_DIR;
  golden.append("/").append(GetParam().name).append(".pbm");
  if (std::getenv("GFX_UPDATE_GOLDEN")) {
    std::ofstream(golden, std::ios::binary) << actual;
    std::printf("wrote %s\n", golden.c_str());
    return;
  }
  std::ifstream in(golden, std::ios::binary);
  std::ostringstream expected;
  expected << in.rdbuf();
  if (actual != expected.str()) {
    std::string written = GetParam().name;
    written.append(".actual.pbm");
    std::ofstream(written, std::ios::binary) << actual;
    ADD_FAILURE() << "the drawn string differs from " << golden << "; it is in " << written
                  << ". If the new image is right, regenerate the golden images with\n"
                  << "  GFX_UPDATE_GOLDEN=1 ctest -R DrawnStringMatchesGolden\n"
                  << "in the build folder and check them in.";
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, RealFont, testing::ValuesIn(kFonts),
                         [](const testing::TestParamInfo<FontFile>& i) { return i.param.name; });

// A chosen set keeps its order and leaves out what cannot be drawn: the NUL
// (it would end the map), a repeat, and a character the face has no glyph
// for (U+0001). The glyphs are those of the full font, bit for bit.
TEST(FontSet, ChosenCharactersInTheirOrder) {
  const unsigned char chars[] = {'b', 'A', 'b', 0, 1, 0xE9};
  const FontPtr part = load(kFonts[0], chars, int32_t(sizeof chars));
  const FontPtr full = load(kFonts[0]);
  ASSERT_TRUE(part && full);
  const GFXFont& p = *gfxfont_record(part.get());
  const GFXFont& f = *gfxfont_record(full.get());
  EXPECT_STREQ(p.charMap, "bA\xE9");
  EXPECT_EQ(p.height, f.height);
  for (int g = 0; g < 3; ++g) {
    const GFXGlyph a = p.glyphs[g];
    const GFXGlyph b = f.glyphs[std::strchr(f.charMap, p.charMap[g]) - f.charMap];
    ASSERT_EQ(a.width, b.width);
    for (int r = 0; r < p.height; ++r)
      for (int k = 0; k < a.width; ++k)
        EXPECT_EQ(strip_bit(p, a.offset + int64_t(r) * p.stripWidth + k),
                  strip_bit(f, b.offset + int64_t(r) * f.stripWidth + k))
            << p.charMap[g] << " row " << r << " column " << k;
  }

  // No characters at all: an empty font that draws nothing.
  const FontPtr none = load(kFonts[0], chars, 0);
  ASSERT_TRUE(none);
  EXPECT_STREQ(gfxfont_record(none.get())->charMap, "");
  EXPECT_EQ(gfxfont_record(none.get())->stripWidth, 0);
}

// Loads from several threads at once build the same font.
TEST(FontSet, LoadsInParallel) {
  const FontPtr one = load(kFonts[0]);
  ASSERT_TRUE(one);
  const GFXFont& f = *gfxfont_record(one.get());
  const size_t words = (size_t(f.stripWidth) * size_t(f.height) + 31) / 32;
  std::vector<FontPtr> fonts(4);
  std::vector<std::thread> threads;
  for (auto& slot : fonts) threads.emplace_back([&slot] { slot = load(kFonts[0]); });
  for (auto& t : threads) t.join();
  for (const auto& font : fonts) {
    ASSERT_TRUE(font);
    const GFXFont& g = *gfxfont_record(font.get());
    ASSERT_EQ(g.stripWidth, f.stripWidth);
    ASSERT_EQ(g.height, f.height);
    EXPECT_EQ(std::memcmp(g.bits, f.bits, words * 4), 0);
    EXPECT_EQ(std::memcmp(g.glyphs, f.glyphs, std::strlen(f.charMap) * sizeof(GFXGlyph)), 0);
  }
}

struct Failure {
  const char* name;
  const char* path;
  int32_t pixelSize;
  const char* chars;  // nullptr: Latin-1
  int32_t count;
  bool noOut;
  GFXFontStatus status;
  const char* says;  // part of the message
};

const Failure kFailures[] = {
    {"NoPath", nullptr, 16, nullptr, 0, false, GFXFONT_BAD_ARGUMENT, "path"},
    {"NoOut", GFX_TEST_FONT_SCALABLE, 16, nullptr, 0, true, GFXFONT_BAD_ARGUMENT, "font"},
    {"ZeroSize", GFX_TEST_FONT_SCALABLE, 0, nullptr, 0, false, GFXFONT_BAD_ARGUMENT, "size"},
    {"NegativeSize", GFX_TEST_FONT_SCALABLE, -3, nullptr, 0, false, GFXFONT_BAD_ARGUMENT, "size"},
    {"NegativeCount", GFX_TEST_FONT_SCALABLE, 16, "A", -1, false, GFXFONT_BAD_ARGUMENT, "count"},
    {"MissingFile", "no-such-font.ttf", 16, nullptr, 0, false, GFXFONT_NO_FILE, "no-such-font.ttf"},
    {"NotAFont", GFX_TEST_NOT_A_FONT, 16, nullptr, 0, false, GFXFONT_BAD_FACE, "not a font"},
    {"NoSuchStrike", GFX_TEST_FONT_BITMAP, 13, nullptr, 0, false, GFXFONT_BAD_SIZE, "16"},
    {"BeyondScaling", GFX_TEST_FONT_SCALABLE, 70000, nullptr, 0, false, GFXFONT_BAD_SIZE, "65535"},
    // 191 glyphs of 361 pixels: the later ones would start past column 65535.
    {"GlyphsPastColumn65535", GFX_TEST_FONT_SCALABLE, 600, nullptr, 0, false, GFXFONT_TOO_WIDE,
     "65535"},
    // One glyph of 36,000 x 70,000 pixels: more bits than a strip can index.
    {"StripOver2To31Bits", GFX_TEST_FONT_SCALABLE, 60000, "W", 1, false, GFXFONT_TOO_WIDE, "2^31"},
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class FontFailure : public testing::TestWithParam<Failure> {};

// Each failure returns its status and a one-line message, and hands out no
// font (under the sanitizers a half-built one left behind is a leak).
TEST_P(FontFailure, ReturnsStatusAndMessage) {
  const Failure& c = GetParam();
  GFXLoadedFont* font = reinterpret_cast<GFXLoadedFont*>(&font);  // must be cleared
  char message[512];
  std::memset(message, 'x', sizeof message);
  const auto* chars = reinterpret_cast<const unsigned char*>(c.chars);
  EXPECT_EQ(gfxfont_load(c.path, c.pixelSize, chars, c.count, c.noOut ? nullptr : &font, message,
                         sizeof message),
            c.status);
  if (!c.noOut) {
    EXPECT_EQ(font, nullptr);
  }
  ASSERT_NE(std::memchr(message, 0, sizeof message), nullptr);
  EXPECT_NE(std::strstr(message, c.says), nullptr) << message;
  EXPECT_EQ(std::strchr(message, '\n'), nullptr) << message;

  // A short buffer takes as much of the message as fits, ended by a NUL;
  // none at all is fine too.
  char shortBuffer[8];
  std::memset(shortBuffer, 'x', sizeof shortBuffer);
  EXPECT_EQ(gfxfont_load(c.path, c.pixelSize, chars, c.count, c.noOut ? nullptr : &font,
                         shortBuffer, sizeof shortBuffer),
            c.status);
  EXPECT_EQ(std::strlen(shortBuffer), std::min(sizeof shortBuffer - 1, std::strlen(message)));
  EXPECT_EQ(
      gfxfont_load(c.path, c.pixelSize, chars, c.count, c.noOut ? nullptr : &font, nullptr, 0),
      c.status);
  if (!c.noOut) {
    EXPECT_EQ(font, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontFailure, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<Failure>& i) { return i.param.name; });

}  // namespace
