// Draws a scene with gfx into a host-owned buffer and writes it as a PNG:
// rectangles in every draw mode, the three kinds of line, a bitmap font, a
// one-bit mask, a weighted blend, a blur, a monotone panel and noise.
// Usage: showcase [output.png]
#include <gfx/gfx.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "png_out.h"

namespace {

constexpr int kWidth = 480, kHeight = 320;
using Pixels = std::vector<uint32_t>;

GFXSurface surface_for(Pixels& pixels, int width, int height) {
  GFXSurface s{};
  s.pixels = pixels.data();
  s.width = width;
  s.height = height;
  s.pitch = width * 4;
  return s;
}

void rect(GFXSurface& s, int32_t mode, uint32_t color, GFXRect r, uint32_t ceiling = 0) {
  s.mode = mode;
  s.color = color;
  s.color2 = ceiling;
  GFXFillRect(&s, &r);
}

// A 3 x 5 font, drawn top row first here; the strip keeps the bottom row
// first, as the library reads glyphs.
struct Font {
  std::string chars = "GFX0123456789 -";
  std::vector<uint32_t> bits;
  std::vector<GFXGlyph> glyphs;
  GFXFont record{};

  Font() {
    static const char* art[] = {
        "### ### # # ###  #  ### ### # # ### ### ### ### ###         ",
        "#   #   # # # # ##    #   # # # #   #     # # # # #         ",
        "# # ##   #  # #  #  ### ### ### ### ###   # ### ###     ### ",
        "# # #   # # # #  #  #     #   #   # # #   # # #   #         ",
        "### #   # # ### ### ### ###   # ### ###   # ### ###         ",
    };
    const int stripWidth = int(std::strlen(art[0]));
    bits.assign(size_t((stripWidth * 5 + 31) / 32), 0);
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < stripWidth; ++c)
        if (art[4 - r][c] == '#') {
          const int bit = r * stripWidth + c;
          bits[size_t(bit / 32)] |= 1u << (bit % 32);
        }
    for (size_t g = 0; g < chars.size(); ++g) glyphs.push_back({uint16_t(g * 4), 3});
    record = {bits.data(), stripWidth, 5, glyphs.data(), chars.c_str(), 1};
  }
};

// A line of text drawn by the library into a small buffer, then enlarged
// three times by the host and added onto the picture at (x, y), the text's
// bottom-left corner (rows count from the bottom).
void text(Pixels& px, const Font& font, const char* s, int x, int y, uint32_t color) {
  constexpr int kScale = 3, kRows = 5;
  const int cols = int(std::strlen(s)) * 4;
  Pixels small(size_t(cols) * kRows, 0);
  const GFXSize size{cols, kRows};
  const GFXPoint at{0, kRows - 1};
  GFXDrawString(small.data(), &size, &font.record, s, &at, color, GFXMODE_FILL);
  for (int r = 0; r < kRows * kScale; ++r) {
    uint32_t* row = px.data() + (kHeight - 1 - y + r) * kWidth + x;
    Pixels line(size_t(cols) * kScale);
    for (int c = 0; c < cols * kScale; ++c)
      line[size_t(c)] = small[size_t(r / kScale * cols + c / kScale)];
    GFXAddBMP(row, line.data(), int32_t(line.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "showcase.png";
  Pixels px(size_t(kWidth) * kHeight);
  GFXSurface s = surface_for(px, kWidth, kHeight);
  GFXEnableMMX(1);
  GFXEnableSSE(1);

  // Background: a vertical gradient, one horizontal line per row (y counts
  // from the top, rows from the bottom of memory).
  s.mode = GFXMODE_FILL;
  for (int32_t y = 0; y < kHeight; ++y) {
    const uint32_t v = uint32_t(y * 255 / (kHeight - 1));
    s.color = (v / 3) << 16 | (v / 2) << 8 | (40 + v / 2);
    const GFXRect row{0, y, kWidth - 1, y};
    GFXDrawHorizontalLine(&s, &row);
  }

  // Panels in the four draw modes.
  rect(s, GFXMODE_FILL, 0x00D04030, {16, 16, 116, 96});
  rect(s, GFXMODE_FILL, 0x0030A050, {132, 16, 232, 96});
  rect(s, GFXMODE_ADD, 0x00303030, {60, 56, 180, 130});
  rect(s, GFXMODE_SUB, 0x00606060, {90, 110, 220, 170});
  rect(s, GFXMODE_ADDS, 0x00808080, {16, 186, 232, 230}, 0x00C0A060);

  // A weighted blend of two generated patterns, then blurred.
  const int bw = 200, bh = 110;
  Pixels a(size_t(bw) * bh), b(a.size()), blend(a.size()), soft(a.size());
  for (int y = 0; y < bh; ++y)
    for (int x = 0; x < bw; ++x) {
      a[size_t(y * bw + x)] = ((x / 10 + y / 10) % 2) ? 0x00F0C020 : 0x00202060;
      b[size_t(y * bw + x)] = uint32_t(x * 255 / bw) << 16 | uint32_t(y * 255 / bh);
    }
  GFXBlendBMP(blend.data(), a.data(), b.data(), 0xA0A0A0A0, 0x60606060, int32_t(blend.size()));
  GFXBlur(soft.data(), blend.data(), bw, bh);
  GFXBlur(blend.data(), soft.data(), bw, bh);
  // Into the picture with the rectangle copy (memory rows count from the bottom).
  GFXSIMDBlit2(px.data() + (kHeight - 16 - bh) * kWidth + 260, blend.data() + bw, bw, bh - 2,
               kWidth * 4, bw * 4);

  // A monotone strip under it, and grey noise beside it.
  const int my = kHeight - 150;
  Pixels strip(size_t(bw) * 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < bw; ++x) strip[size_t(y * bw + x)] = b[size_t((y + 30) * bw + x)] | 0x3000;
  for (int y = 0; y < 40; ++y)
    GFXMonotone(strip.data() + y * bw, uint32_t(y * 255 / 39), bw / 2);  // left half greyed
  GFXSIMDBlit2(px.data() + (my - 40) * kWidth + 260, strip.data(), bw, 40, kWidth * 4, bw * 4);

  // Lines: a Bresenham fan, an antialiased star and blended strokes. These
  // count rows from the start of memory, the bottom of the picture.
  s.color = 0x00FFFFFF;
  for (int i = 0; i <= 8; ++i) {
    const GFXPoint from{20, 26}, to{20 + i * 25, 84};
    GFXDrawLine(&s, &from, &to);
  }
  const GFXPoint centre{360, 60};
  for (int i = 0; i < 16; ++i) {
    const double t = i * 3.14159265358979 / 8;
    const GFXPoint tip{centre.x + int32_t(std::lround(44 * std::cos(t))),
                       centre.y + int32_t(std::lround(44 * std::sin(t)))};
    s.color = i % 2 ? 0x00FFFFFF : 0x00FFD080;
    GFXDrawAALine(&s, &centre, &tip);
  }
  s.color = 0x0000FF00;
  for (int i = 0; i < 6; ++i) {
    s.alpha = 40 + i * 40;
    const GFXPoint from{420 + i * 10, 12}, to{400 + i * 10, 100};
    GFXDrawLineBlend(&s, &from, &to);
  }

  // A one-bit mask: a ring, added onto the panels.
  const int ring = 48;
  std::vector<uint32_t> mask(size_t((ring * ring + 31) / 32), 0);
  for (int y = 0; y < ring; ++y)
    for (int x = 0; x < ring; ++x) {
      const int dx = 2 * x - ring + 1, dy = 2 * y - ring + 1, d = dx * dx + dy * dy;
      if (d < ring * ring && d > (ring - 12) * (ring - 12)) {
        const int bit = y * ring + x;
        mask[size_t(bit / 32)] |= 1u << (bit % 32);
      }
    }
  const GFXSize target{kWidth, kHeight}, maskSize{ring, ring};
  const GFXPoint ringAt{180, 140};
  GFXAddMonoBMP(px.data(), &target, mask.data(), &maskSize, &ringAt, 0x00406080);

  // Text in the built-in 3 x 5 font.
  const Font font;
  text(px, font, "GFX 2026", 250, 222, 0x00FFFFFF);
  text(px, font, "0123456789", 250, 240, 0x00FFFF00);

  // A strip of grey noise along the bottom, made in place on a copy.
  uint32_t* strip0 = px.data() + 4 * kWidth + 16;
  Pixels patch(216 * 14);
  GFXSIMDBlit2(patch.data(), strip0, 216, 14, 216 * 4, kWidth * 4);
  std::srand(7);
  GFXAddNoise(patch.data(), patch.data(), 96, 216, 14);
  GFXSIMDBlit2(strip0, patch.data(), 216, 14, kWidth * 4, 216 * 4);

  GFXEnableSSE(0);
  GFXEnableMMX(0);
  if (!write_png(out, px.data(), kWidth, kHeight)) {
    std::fprintf(stderr, "showcase: cannot write %s\n", out);
    return 1;
  }
  std::printf("showcase: wrote %s (%dx%d)\n", out, kWidth, kHeight);
  return 0;
}
