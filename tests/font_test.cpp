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
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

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

// Loads a font that must load; `said` gets the message of the load.
FontPtr load(const char* path, int32_t pixelSize, const unsigned char* chars, int32_t count,
             std::string* said = nullptr) {
  GFXLoadedFont* font = nullptr;
  char message[512];
  std::memset(message, 'x', sizeof message);
  const GFXFontStatus status =
      gfxfont_load(path, pixelSize, chars, count, &font, message, sizeof message);
  EXPECT_EQ(status, GFXFONT_OK) << path << ": " << message;
  EXPECT_NE(font, nullptr);
  EXPECT_NE(std::memchr(message, 0, sizeof message), nullptr);
  if (said != nullptr) *said = message;
  return FontPtr(font);
}

FontPtr load(const FontFile& file, const unsigned char* chars = nullptr, int32_t count = 0,
             std::string* said = nullptr) {
  return load(file.path, file.pixelSize, chars, count, said);
}

bool strip_bit(const GFXFont& f, int64_t bit) { return (f.bits[bit >> 5] >> (bit & 31)) & 1u; }

std::string printable_ascii() {
  std::string s;
  for (int c = 32; c <= 126; ++c) s += char(c);
  return s;
}

std::string latin1() {
  std::string s = printable_ascii();
  for (int c = 160; c <= 255; ++c) s += char(c);
  return s;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every glyph of `part` is the glyph of the same character in `full`, bit
// for bit, and the cells are as high.
void expect_same_glyphs(const GFXFont& p, const GFXFont& f) {
  ASSERT_EQ(p.height, f.height);
  for (size_t g = 0; p.charMap[g] != 0; ++g) {
    const char* at = std::strchr(f.charMap, p.charMap[g]);
    ASSERT_NE(at, nullptr) << "U+" << std::hex << int(static_cast<unsigned char>(p.charMap[g]));
    const GFXGlyph a = p.glyphs[g];
    const GFXGlyph b = f.glyphs[at - f.charMap];
    ASSERT_EQ(a.width, b.width);
    for (int r = 0; r < p.height; ++r)
      for (int k = 0; k < a.width; ++k)
        ASSERT_EQ(strip_bit(p, a.offset + int64_t(r) * p.stripWidth + k),
                  strip_bit(f, b.offset + int64_t(r) * f.stripWidth + k))
            << "U+" << std::hex << int(static_cast<unsigned char>(p.charMap[g])) << std::dec
            << " row " << r << " column " << k;
  }
}

// The default set (printable Latin-1) loaded from `path` gives just the
// characters `kept`, each with the glyph of `reference`; the others are left
// out, and the message counts them and names the first with `says`.
void expect_default_set_keeps(const char* path, int32_t pixelSize, const std::string& kept,
                              const GFXFont& reference, const char* first, const char* says) {
  std::string said;
  const FontPtr font = load(path, pixelSize, nullptr, 0, &said);
  ASSERT_TRUE(font);
  const int32_t leftOut = int32_t(latin1().size() - kept.size());
  EXPECT_STREQ(gfxfont_record(font.get())->charMap, kept.c_str());
  EXPECT_EQ(gfxfont_left_out(font.get()), leftOut);
  EXPECT_TRUE(contains(said, std::to_string(leftOut) + " of the 191 characters")) << said;
  EXPECT_TRUE(contains(said, first)) << said;
  EXPECT_TRUE(contains(said, says)) << said;
  expect_same_glyphs(*gfxfont_record(font.get()), reference);
}

// A file of the test's own, written now; removed by the Fixture's end.
struct Fixture {
  std::string path;
  explicit Fixture(const std::string& name) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string unique = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(unique.begin(), unique.end(), '/', '.');
    path = testing::TempDir() + "gfx_font." + unique + "." + name;
    std::filesystem::remove_all(path);
  }
  Fixture(const std::string& name, const std::string& bytes) : Fixture(name) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Big-endian fields of an sfnt (TrueType) file.
uint32_t be16(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b.at(at))) << 8 | uint8_t(b.at(at + 1));
}
uint32_t be32(const std::string& b, size_t at) { return be16(b, at) << 16 | be16(b, at + 2); }
void put16(std::string& b, size_t at, uint32_t v) {
  b.at(at) = char(v >> 8);
  b.at(at + 1) = char(v);
}

// The offset of table `tag` in an sfnt file.
size_t sfnt_table(const std::string& font, const char* tag) {
  for (uint32_t i = 0, n = be16(font, 4); i < n; ++i)
    if (font.compare(12 + 16 * i, 4, tag) == 0) return be32(font, 12 + 16 * i + 8);
  throw std::runtime_error(std::string("no table ") + tag);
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
  std::string said;
  const FontPtr font = load(GetParam(), nullptr, 0, &said);
  ASSERT_TRUE(font);
  // Nothing is left out, and the message says nothing.
  EXPECT_EQ(gfxfont_left_out(font.get()), 0);
  EXPECT_EQ(said, "");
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
// for (U+0001). The glyphs are those of the full font, bit for bit. Only the
// character without a glyph counts as left out, and the message names it.
TEST(FontSet, ChosenCharactersInTheirOrder) {
  const unsigned char chars[] = {'b', 'A', 'b', 0, 1, 0xE9};
  std::string said;
  const FontPtr part = load(kFonts[0], chars, int32_t(sizeof chars), &said);
  const FontPtr full = load(kFonts[0]);
  ASSERT_TRUE(part && full);
  EXPECT_EQ(gfxfont_left_out(part.get()), 1);
  EXPECT_EQ(gfxfont_left_out(full.get()), 0);
  EXPECT_TRUE(contains(said, "1 of the 4 characters")) << said;
  EXPECT_TRUE(contains(said, "U+0001")) << said;
  EXPECT_EQ(said.find('\n'), std::string::npos) << said;
  EXPECT_EQ(gfxfont_left_out(nullptr), 0);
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

  // No characters at all: an empty font that draws nothing, and leaves
  // nothing out.
  const FontPtr none = load(kFonts[0], chars, 0, &said);
  ASSERT_TRUE(none);
  EXPECT_STREQ(gfxfont_record(none.get())->charMap, "");
  EXPECT_EQ(gfxfont_record(none.get())->stripWidth, 0);
  EXPECT_EQ(gfxfont_left_out(none.get()), 0);
  EXPECT_EQ(said, "");
}

// DejaVu Sans Mono with the outline of B spoiled (more contours than
// FreeType takes): B is left out like a character the face lacks, and the
// rest of the font is what the sound file gives.
TEST(FontSet, GlyphThatCannotLoadIsLeftOut) {
  std::string bytes = read_file(GFX_TEST_FONT_SCALABLE);
  FT_UInt glyph;
  {
    const Reference ref(kFonts[0]);
    glyph = FT_Get_Char_Index(ref.face, 'B');
  }
  const size_t head = sfnt_table(bytes, "head"), loca = sfnt_table(bytes, "loca");
  const size_t glyf = sfnt_table(bytes, "glyf");
  const size_t at = glyf + (be16(bytes, head + 50) != 0 ? be32(bytes, loca + 4 * glyph)
                                                        : 2 * be16(bytes, loca + 2 * glyph));
  ASSERT_GT(be16(bytes, at), 0u) << "B is a simple glyph";
  ASSERT_LT(be16(bytes, at), 0x100u) << "B is a simple glyph";
  put16(bytes, at, 0x7FFF);
  const Fixture spoiled("spoiled.ttf", bytes);

  const FontPtr full = load(kFonts[0]);
  ASSERT_TRUE(full);
  std::string kept = latin1();
  kept.erase(kept.find('B'), 1);
  expect_default_set_keeps(spoiled.path.c_str(), 16, kept, *gfxfont_record(full.get()), "U+0042",
                           "cannot load");
}

// At 36,000 pixels the outline of E acute reaches more than 32,767 pixels
// above the baseline, beyond FreeType's rasterizer: it loads but does not
// render. It is left out and the space is kept; asked for alone, it leaves
// nothing to build.
TEST(FontSet, GlyphThatCannotRenderIsLeftOut) {
  const FontFile huge = {"DejaVuSansMono36000", GFX_TEST_FONT_SCALABLE, 36000};
  {
    const Reference ref(huge);
    ASSERT_EQ(FT_Load_Glyph(ref.face, FT_Get_Char_Index(ref.face, 0xC9), FT_LOAD_TARGET_MONO), 0);
    if (FT_Render_Glyph(ref.face->glyph, FT_RENDER_MODE_MONO) == 0)
      GTEST_SKIP() << "this FreeType renders U+00C9 at 36000 pixels";
  }
  const unsigned char chars[] = {' ', 0xC9};
  std::string said;
  const FontPtr font = load(huge, chars, 2, &said);
  ASSERT_TRUE(font);
  const GFXFont& f = *gfxfont_record(font.get());
  EXPECT_STREQ(f.charMap, " ");
  EXPECT_EQ(f.stripWidth, f.glyphs[0].width);
  EXPECT_EQ(gfxfont_left_out(font.get()), 1);
  EXPECT_TRUE(contains(said, "1 of the 2 characters")) << said;
  EXPECT_TRUE(contains(said, "U+00C9")) << said;
  EXPECT_TRUE(contains(said, "render")) << said;

  GFXLoadedFont* none = reinterpret_cast<GFXLoadedFont*>(&none);
  char message[512];
  EXPECT_EQ(gfxfont_load(huge.path, huge.pixelSize, chars + 1, 1, &none, message, sizeof message),
            GFXFONT_NO_GLYPHS);
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(contains(message, "U+00C9")) << message;
  EXPECT_TRUE(contains(message, "render")) << message;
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
    {"MissingFile", "no-such-font.ttf", 16, nullptr, 0, false, GFXFONT_NO_FILE,
     "'no-such-font.ttf': No such file or directory"},
    {"NotAFont", GFX_TEST_NOT_A_FONT, 16, nullptr, 0, false, GFXFONT_BAD_FACE, "not a font"},
    {"NoSuchStrike", GFX_TEST_FONT_BITMAP, 13, nullptr, 0, false, GFXFONT_BAD_SIZE, "16"},
    {"BeyondScaling", GFX_TEST_FONT_SCALABLE, 70000, nullptr, 0, false, GFXFONT_BAD_SIZE, "65535"},
    // 191 glyphs of 361 pixels: the later ones would start past column 65535.
    {"GlyphsPastColumn65535", GFX_TEST_FONT_SCALABLE, 600, nullptr, 0, false, GFXFONT_TOO_WIDE,
     "65535"},
    // One glyph of 36,000 x 70,000 pixels: more bits than a strip can index.
    {"StripOver2To31Bits", GFX_TEST_FONT_SCALABLE, 60000, "W", 1, false, GFXFONT_TOO_WIDE, "2^31"},
    // Characters asked for that the face has no glyph for, and nothing else.
    {"NoGlyphForAny", GFX_TEST_FONT_SCALABLE, 16, "\x01\x02\x01", 3, false, GFXFONT_NO_GLYPHS,
     "U+0001"},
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

// Paths that are not regular files are refused before anything is read:
// a directory, a FIFO (reading one waits for a writer), a socket and a
// device.
enum class Kind { Directory, Fifo, Socket, Device };

struct Special {
  const char* name;
  Kind kind;
  const char* says;
};

void PrintTo(const Special& s, std::ostream* os) { *os << s.name; }

const Special kSpecials[] = {
    {"Directory", Kind::Directory, "a directory"},
    {"CharacterDevice", Kind::Device, "a character device"},
#ifndef _WIN32
    {"Fifo", Kind::Fifo, "a FIFO"},
    {"Socket", Kind::Socket, "a socket"},
#endif
};

class NotRegular : public testing::TestWithParam<Special> {};

TEST_P(NotRegular, IsRefusedUnread) {
  const Special& c = GetParam();
  const Fixture place("special");
  std::string path = place.path;
  int socketFd = -1;
  switch (c.kind) {
    case Kind::Directory: ASSERT_TRUE(std::filesystem::create_directory(path)); break;
    case Kind::Device:
#ifdef _WIN32
      path = "NUL";
#else
      path = "/dev/null";
#endif
      break;
#ifndef _WIN32
    case Kind::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno); break;
    case Kind::Socket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(path.size(), sizeof address.sun_path);
      std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
      socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(socketFd, 0) << std::strerror(errno);
      ASSERT_EQ(bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
          << std::strerror(errno);
      break;
    }
#endif
    default: FAIL();
  }

  auto loading = std::async(std::launch::async, [path] {
    GFXLoadedFont* font = reinterpret_cast<GFXLoadedFont*>(&font);
    char message[512];
    std::memset(message, 'x', sizeof message);
    const GFXFontStatus status =
        gfxfont_load(path.c_str(), 16, nullptr, 0, &font, message, sizeof message);
    const bool cleared = font == nullptr;
    if (cleared) gfxfont_free(font);
    return std::make_tuple(status, std::string(message, strnlen(message, sizeof message)), cleared);
  });
  // The load must return at once; 20 s is far more than it takes. A load
  // that opened a FIFO would wait for a writer: writers are opened and
  // closed until it returns, so that the check ends either way.
  const bool returned = loading.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
#ifndef _WIN32
  while (loading.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
  }
  if (socketFd >= 0) close(socketFd);
#endif
  EXPECT_TRUE(returned) << "the load waited on " << path;
  const auto [status, message, cleared] = loading.get();
  EXPECT_EQ(status, GFXFONT_NOT_REGULAR) << message;
  EXPECT_TRUE(cleared);
  EXPECT_TRUE(contains(message, "'" + path + "' is not a regular file")) << message;
  EXPECT_TRUE(contains(message, c.says)) << message;
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotRegular, testing::ValuesIn(kSpecials),
                         [](const testing::TestParamInfo<Special>& i) { return i.param.name; });

// A BDF font of 8 x 8 cells, 6 rows above the baseline, in the character set
// registry-encoding, with a glyph at each of `codes`: the glyph at code c has
// the rows pattern(c, 0..7), top row first.
uint8_t pattern(int code, int row) { return uint8_t(code * 7 + row * 29) | 0x81; }

std::string bdf(const char* registry, const char* encoding, const std::vector<int>& codes) {
  std::ostringstream o;
  o << "STARTFONT 2.1\nFONT -gfx-test-medium-r-normal--8-80-75-75-c-80-" << registry << "-"
    << encoding << "\nSIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 -2\nSTARTPROPERTIES 5\n"
    << "PIXEL_SIZE 8\nFONT_ASCENT 6\nFONT_DESCENT 2\nCHARSET_REGISTRY \"" << registry
    << "\"\nCHARSET_ENCODING \"" << encoding << "\"\nENDPROPERTIES\nCHARS " << codes.size() << "\n";
  for (const int c : codes) {
    o << "STARTCHAR c" << c << "\nENCODING " << c
      << "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 -2\nBITMAP\n";
    for (int r = 0; r < 8; ++r) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", pattern(c, r));
      o << hex << "\n";
    }
    o << "ENDCHAR\n";
  }
  o << "ENDFONT\n";
  return o.str();
}

struct Charset {
  const char* name;
  const char* registry;
  const char* encoding;
  const char* chars;
  GFXFontStatus status;
  const char* kept;  // the font's characters, on success
  const char* says;  // part of the message ("" on success with nothing left out)
};

void PrintTo(const Charset& c, std::ostream* os) { *os << c.name; }

// Each font has glyphs at A (0x41) and 0xA3, which is the pound sign in
// ISO 8859-1 only (L with stroke in ISO 8859-2, yo in KOI8-R, J with
// stroke in Windows 1251): outside ISO 8859-1, 0xA3 is left out, and only
// the printable ASCII characters are taken from the font's own codes.
const Charset kCharsets[] = {
    {"Iso8859_1", "ISO8859", "1", "A\xA3", GFXFONT_OK, "A\xA3", ""},
    {"Iso8859_2", "ISO8859", "2", "A\xA3", GFXFONT_OK, "A", "U+00A3"},
    {"Iso8859_15LowerCase", "iso8859", "15", "A\xA3", GFXFONT_OK, "A", "U+00A3"},
    {"Koi8R", "KOI8", "R",
     "\xA3"
     "A",
     GFXFONT_OK, "A", "U+00A3"},
    {"Cp1251", "Microsoft", "CP1251", "A\xA3", GFXFONT_OK, "A", "U+00A3"},
    {"OnlyBeyondAscii", "ISO8859", "2", "\xA3", GFXFONT_NO_CHARMAP, "", "ISO8859-2"},
    {"UnknownCharset", "Misc", "FontSpecific", "A", GFXFONT_NO_CHARMAP, "", "Misc-FontSpecific"},
    {"UnknownCharsetNothingAsked", "Misc", "FontSpecific", "", GFXFONT_OK, "", ""},
    {"InReachWithoutGlyph", "ISO8859", "2", "C", GFXFONT_NO_GLYPHS, "", "U+0043"},
};

class FontCharset : public testing::TestWithParam<Charset> {};

TEST_P(FontCharset, GlyphsOnlyWhereTheCodesAreLatin1) {
  const Charset& c = GetParam();
  const Fixture file("font.bdf", bdf(c.registry, c.encoding, {0x41, 0xA3}));
  const auto* chars = reinterpret_cast<const unsigned char*>(c.chars);
  const int32_t count = int32_t(std::strlen(c.chars));
  GFXLoadedFont* loaded = nullptr;
  char message[512];
  EXPECT_EQ(gfxfont_load(file.path.c_str(), 8, chars, count, &loaded, message, sizeof message),
            c.status)
      << message;
  const FontPtr font(loaded);
  EXPECT_TRUE(contains(message, c.says)) << message;
  EXPECT_EQ(std::strchr(message, '\n'), nullptr) << message;
  if (c.status != GFXFONT_OK) {
    EXPECT_EQ(loaded, nullptr);
    return;
  }
  ASSERT_TRUE(font);
  if (c.says[0] == '\0') {
    EXPECT_STREQ(message, "");
  }
  const GFXFont& f = *gfxfont_record(font.get());
  ASSERT_STREQ(f.charMap, c.kept);
  EXPECT_EQ(gfxfont_left_out(font.get()), count - int32_t(std::strlen(c.kept)));
  ASSERT_EQ(f.height, 8);
  for (size_t g = 0; f.charMap[g] != 0; ++g) {
    const int code = static_cast<unsigned char>(f.charMap[g]);
    ASSERT_EQ(f.glyphs[g].width, 8);
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 8; ++k)
        EXPECT_EQ(strip_bit(f, f.glyphs[g].offset + int64_t(r) * f.stripWidth + k),
                  ((pattern(code, 7 - r) >> (7 - k)) & 1) != 0)
            << "code " << code << " strip row " << r << " column " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontCharset, testing::ValuesIn(kCharsets),
                         [](const testing::TestParamInfo<Charset>& i) { return i.param.name; });

// DejaVu Sans Mono with its Unicode maps made into maps of no known
// encoding and its glyph names taken away, leaving its Apple Roman map:
// the printable ASCII characters
// come from that map, the same glyphs as through Unicode, and the
// characters 160..255 are left out.
TEST(FontMap, AppleRomanGivesAscii) {
  std::string bytes = read_file(GFX_TEST_FONT_SCALABLE);
  const size_t cmap = sfnt_table(bytes, "cmap");
  int roman = 0;
  for (uint32_t i = 0, n = be16(bytes, cmap + 2); i < n; ++i) {
    const size_t record = cmap + 4 + 8 * i;
    const uint32_t platform = be16(bytes, record), encoding = be16(bytes, record + 2);
    if (platform == 1 && encoding == 0)
      ++roman;
    else
      put16(bytes, record, 4);  // platform 4: "custom", no encoding FreeType knows
  }
  ASSERT_EQ(roman, 1) << "DejaVu Sans Mono has one Apple Roman map";
  // FreeType would make a Unicode map of the glyph names: a 'post' table of
  // version 3 has none.
  const size_t post = sfnt_table(bytes, "post");
  put16(bytes, post, 3);
  put16(bytes, post + 2, 0);
  const Fixture file("roman.ttf", bytes);

  const FontPtr full = load(kFonts[0]);
  ASSERT_TRUE(full);
  expect_default_set_keeps(file.path.c_str(), 16, printable_ascii(), *gfxfont_record(full.get()),
                           "U+00A0", "Apple Roman");
}

// Terminus in its other encodings (ISO 8859-2 to -16, KOI8-R and -U, Windows
// 1251, PT154), beside the Unicode font of the tests: each loads with the
// printable ASCII characters of the Unicode font of its size and weight,
// bit for bit, and leaves the 96 characters 160..255 out.
TEST(FontMap, TerminusInEveryEncoding) {
  namespace fs = std::filesystem;
  const fs::path unicode = GFX_TEST_FONT_BITMAP;
  const std::string suffix = "_unicode.pcf.gz";
  int tried = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(unicode.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    const size_t underscore = name.find('_');
    if (name.rfind("ter-u", 0) != 0 || underscore == std::string::npos || name.size() < 7 ||
        name.compare(name.size() - 7, 7, ".pcf.gz") != 0 ||
        name.compare(underscore, std::string::npos, suffix) == 0 ||
        name.compare(underscore, std::string::npos, "_iso-8859-1.pcf.gz") == 0)
      continue;
    const fs::path counterpart = entry.path().parent_path() / (name.substr(0, underscore) + suffix);
    if (!fs::exists(counterpart)) continue;
    SCOPED_TRACE(name);
    const int32_t pixels = std::atoi(name.c_str() + 5);
    const FontPtr same = load(counterpart.string().c_str(), pixels, nullptr, 0);
    ASSERT_TRUE(same);
    expect_default_set_keeps(entry.path().string().c_str(), pixels, printable_ascii(),
                             *gfxfont_record(same.get()), "U+00A0", "map gives (U+0020..U+007E)");
    ++tried;
  }
  if (tried == 0) GTEST_SKIP() << "no Terminus fonts in other encodings beside " << unicode;
  std::printf("%d Terminus fonts in other encodings\n", tried);
}

}  // namespace
