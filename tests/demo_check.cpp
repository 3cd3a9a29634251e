// SPDX-License-Identifier: MIT
// Checks a screenshot of the live demo: a picture with many colours, and
// every fixed mark in place, whole, in the colour its values give.
// demo_check FILE wide|plain
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "demo_marks.h"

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

const char* name_of(demo::Place p) {
  switch (p) {
    case demo::Place::TopLeft: return "top left";
    case demo::Place::TopRight: return "top right";
    case demo::Place::BottomLeft: return "bottom left";
    case demo::Place::BottomRight: return "bottom right";
    case demo::Place::TopCentre: return "top centre";
  }
  return "?";
}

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

  for (const demo::Mark& m : demo::kMarks) {
    int x0 = 0, y0 = 0;
    demo::mark_origin(m.place, pic.width, pic.height, &x0, &y0);
    const uint32_t want = expected(m, wide);
    int wrong = 0;
    uint32_t first_wrong = 0;
    for (int y = y0; y < y0 + demo::kMarkSize; ++y) {
      for (int x = x0; x < x0 + demo::kMarkSize; ++x) {
        if (pic.at(x, y) != want && wrong++ == 0) first_wrong = pic.at(x, y);
      }
    }
    if (wrong) {
      std::printf("FAIL: %s mark: %d pixels differ from %06X, e.g. %06X\n", name_of(m.place), wrong,
                  want, first_wrong);
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
