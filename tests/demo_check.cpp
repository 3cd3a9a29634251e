// SPDX-License-Identifier: MIT
// Checks a screenshot of the live demo: a picture of the window's size
// with many colours; every swatch of the legend in place, whole, in the
// colour its values give; a background without jumps; and the banner's text
// whole, as gfx_font draws it, somewhere in its band.
// demo_check FILE wide|plain
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "demo_marks.h"
#ifdef GFX_DEMO_BANNER_FONT
#include "gfx/gfx.h"
#include "gfx/gfx_font.h"
#endif

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0x00RRGGBB, rows from the top
  uint32_t at(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

bool read_png(const char* path, Picture* pic) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_BGRA;  // bytes B, G, R, A: a little-endian 0xAARRGGBB
  std::vector<uint32_t> px(size_t(image.width) * image.height);
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return false;
  pic->width = int(image.width);
  pic->height = int(image.height);
  for (uint32_t& p : px) p &= 0x00FFFFFF;
  pic->rgb = std::move(px);
  return true;
}

uint32_t per_channel(uint32_t a, uint32_t b, int (*op)(int, int)) {
  uint32_t out = 0;
  for (int k = 0; k < 3; ++k) {
    const int r = op(int(a >> (8 * k) & 0xFF), int(b >> (8 * k) & 0xFF));
    out |= uint32_t(r < 0 ? 0 : r > 255 ? 255 : r) << (8 * k);
  }
  return out;
}

// The colour a mark must show, worked out from its values.
uint32_t expected(const demo::Mark& m, bool wide) {
  switch (m.op) {
    case demo::MarkOp::Fill: return m.base & 0x00FFFFFF;
    case demo::MarkOp::Add:
      return per_channel(m.base, m.colour, [](int a, int b) { return a + b; });
    case demo::MarkOp::Sub:
      return per_channel(m.base, m.colour, [](int a, int b) { return a - b; });
    case demo::MarkOp::Blend: {
      if (!wide) return m.base & 0x00FFFFFF;  // the plain path does not blend
      // Each channel weighted by its own weight bytes, then summed.
      const uint32_t a = per_channel(m.base, m.weightBase, [](int c, int w) { return c * w >> 8; });
      const uint32_t b =
          per_channel(m.colour, m.weightColour, [](int c, int w) { return c * w >> 8; });
      return per_channel(a, b, [](int x, int y) { return x + y; });
    }
  }
  return 0;
}

// The largest step of any channel between neighbouring rows of the bare
// column: a gradient moves by a unit or two, a seam by tens.
bool background_is_smooth(const Picture& pic) {
  int worst = 0, at = 0;
  for (int y = demo::kBareTop + 1; y < demo::kBareTop + demo::kBareRows; ++y) {
    const uint32_t a = pic.at(demo::kBareColumn, y - 1), b = pic.at(demo::kBareColumn, y);
    for (int k = 0; k < 3; ++k) {
      const int step = std::abs(int(a >> (8 * k) & 0xFF) - int(b >> (8 * k) & 0xFF));
      if (step > worst) worst = step, at = y;
    }
  }
  if (worst <= 2) return true;
  std::printf("FAIL: the background jumps by %d between rows %d and %d of column %d\n", worst,
              at - 1, at, demo::kBareColumn);
  return false;
}

#ifdef GFX_DEMO_BANNER_FONT
struct Ink {
  int x, y;
};

// The pixels gfx_font sets for the banner's text, from its top-left corner.
bool banner_ink(std::vector<Ink>* ink, int* width, int* height) {
  GFXLoadedFont* loaded = nullptr;
  char message[200] = "";
  if (gfxfont_load(GFX_DEMO_BANNER_FONT, demo::kBannerPixels, nullptr, 0, &loaded, message,
                   sizeof message) != GFXFONT_OK) {
    std::printf("FAIL: %s\n", message);
    return false;
  }
  const GFXFont* font = gfxfont_record(loaded);
  // A bottom-up picture, as gfx_font's rows count: the cell's bottom edge
  // on the picture's last row.
  const GFXSize size{int32_t(std::strlen(demo::kBannerText)) * demo::kBannerPixels, font->height};
  std::vector<uint32_t> px(size_t(size.width) * size_t(size.height), 0);
  const GFXPoint at{0, size.height - 1};
  GFXDrawString(px.data(), &size, font, demo::kBannerText, &at, 0x00FFFFFF, 0);
  gfxfont_free(loaded);
  ink->clear();
  *width = *height = 0;
  for (int y = 0; y < size.height; ++y) {  // rows from the top
    for (int x = 0; x < size.width; ++x) {
      if (px[size_t(size.height - 1 - y) * size_t(size.width) + size_t(x)] == 0) continue;
      ink->push_back({x, y});
      if (x + 1 > *width) *width = x + 1;
      if (y + 1 > *height) *height = y + 1;
    }
  }
  if (ink->size() < 100) {
    std::printf("FAIL: gfx_font drew only %zu pixels of the banner\n", ink->size());
    return false;
  }
  return true;
}

// Somewhere in the band, every pixel of the text's ink in the banner's
// colour: a row moved sideways against the others breaks the match. The
// text scrolls, so it may run off either edge; three quarters of it must
// show.
bool banner_is_whole(const Picture& pic) {
  std::vector<Ink> ink;
  int w = 0, h = 0;
  if (!banner_ink(&ink, &w, &h)) return false;
  size_t best = 0;
  for (int y0 = demo::kBannerTop; y0 + h <= demo::kBannerTop + demo::kBannerRows; ++y0) {
    for (int x0 = 1 - w; x0 < pic.width; ++x0) {
      size_t shown = 0, right = 0;
      for (const Ink& p : ink) {
        const int x = x0 + p.x;
        if (x < 0 || x >= pic.width) continue;
        ++shown;
        if (pic.at(x, y0 + p.y) != demo::kBannerColour) break;
        ++right;
      }
      if (right == shown && shown * 4 >= ink.size() * 3) return true;
      if (right > best) best = right;
    }
  }
  std::printf(
      "FAIL: the banner's text is not whole anywhere in rows %d to %d (at best %zu of %zu "
      "pixels in place)\n",
      demo::kBannerTop, demo::kBannerTop + demo::kBannerRows - 1, best, ink.size());
  return false;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[2], "wide") != 0 && std::strcmp(argv[2], "plain") != 0)) {
    std::fprintf(stderr, "usage: demo_check FILE wide|plain\n");
    return 2;
  }
  const bool wide = std::strcmp(argv[2], "wide") == 0;
  Picture pic;
  if (!read_png(argv[1], &pic)) {
    std::fprintf(stderr, "demo_check: cannot read %s\n", argv[1]);
    return 1;
  }
  int failures = 0;

  // Not blank: a moving scene has far more than a handful of colours.
  std::set<uint32_t> colours(pic.rgb.begin(), pic.rgb.end());
  std::printf("%s: %dx%d, %zu colours\n", argv[1], pic.width, pic.height, colours.size());
  if (colours.size() < 64) {
    std::printf("FAIL: only %zu distinct colours\n", colours.size());
    ++failures;
  }

  if (pic.width != demo::kWidth || pic.height != demo::kHeight) {
    std::printf("FAIL: not the window's size, %dx%d\n", demo::kWidth, demo::kHeight);
    return 1;
  }

  for (const demo::Mark& m : demo::kMarks) {
    const uint32_t want = expected(m, wide);
    int wrong = 0;
    uint32_t first_wrong = 0;
    for (int y = m.yFromTop; y < m.yFromTop + demo::kSwatchSize; ++y) {
      for (int x = m.x; x < m.x + demo::kSwatchSize; ++x) {
        if (pic.at(x, y) != want && wrong++ == 0) first_wrong = pic.at(x, y);
      }
    }
    if (wrong) {
      std::printf("FAIL: %s swatch: %d pixels differ from %06X, e.g. %06X\n", m.label, wrong, want,
                  first_wrong);
      ++failures;
    }
  }

  if (!background_is_smooth(pic)) ++failures;
#ifdef GFX_DEMO_BANNER_FONT
  if (!banner_is_whole(pic)) ++failures;
#endif
  return failures ? 1 : 0;
}
