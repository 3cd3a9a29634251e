// Draws a small scene with gfx into a host-owned buffer and writes it as a
// PNG: filled, shaded and capped rectangles, and axis lines in each mode.
// Usage: showcase [output.png]
#include <gfx/gfx.h>

#include <cstdio>
#include <vector>

#include "png_out.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

GFXSurface surface_for(std::vector<uint32_t>& pixels) {
  GFXSurface s{};
  s.pixels = pixels.data();
  s.width = kWidth;
  s.height = kHeight;
  return s;
}

void rect(GFXSurface& s, int32_t mode, uint32_t color, GFXRect r, uint32_t ceiling = 0) {
  s.mode = mode;
  s.color = color;
  s.color2 = ceiling;
  GFXFillRect(&s, &r);
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "showcase.png";
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  GFXSurface s = surface_for(pixels);
  GFXEnableMMX(1);

  // A vertical gradient, one horizontal line per row (y counts from the top).
  s.mode = GFXMODE_FILL;
  for (int32_t y = 0; y < kHeight; ++y) {
    const uint32_t v = uint32_t(y * 255 / (kHeight - 1));
    s.color = (v / 3) << 16 | (v / 2) << 8 | (40 + v / 2);
    const GFXRect row{0, y, kWidth - 1, y};
    GFXDrawHorizontalLine(&s, &row);
  }

  // Solid panels, then light added and taken away across them.
  rect(s, GFXMODE_FILL, 0x00D04030, {20, 20, 120, 100});
  rect(s, GFXMODE_FILL, 0x0030A050, {140, 20, 300, 100});
  rect(s, GFXMODE_ADD, 0x00303030, {60, 60, 200, 140});
  rect(s, GFXMODE_SUB, 0x00606060, {100, 120, 260, 200});
  // The capped add brightens but holds every channel at or below the ceiling.
  rect(s, GFXMODE_ADDS, 0x00808080, {20, 160, 300, 220}, 0x00C0A060);

  // A grid of lines in the three line modes.
  GFXEnableMMX(0);  // the plain paths give the same picture here
  for (int32_t x = 20; x <= 300; x += 20) {
    s.mode = x % 40 ? GFXMODE_ADD : GFXMODE_FILL;
    s.color = 0x00FFFFFF;
    const GFXRect column{x, 10, x, 230};
    GFXDrawVerticalLine(&s, &column);
  }
  for (int32_t y = 10; y <= 230; y += 44) {
    s.mode = GFXMODE_SUB;
    s.color = 0x00404040;
    const GFXRect row{10, y, 310, y};
    GFXDrawHorizontalLine(&s, &row);
  }

  if (!write_png(out, pixels.data(), kWidth, kHeight)) {
    std::fprintf(stderr, "showcase: cannot write %s\n", out);
    return 1;
  }
  std::printf("showcase: wrote %s (%dx%d)\n", out, kWidth, kHeight);
  return 0;
}
