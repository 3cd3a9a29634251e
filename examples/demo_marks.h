/* SPDX-License-Identifier: MIT */
// What a screenshot of the live demo can be checked against, from these
// values alone: the swatches of the draw-mode legend in the footer, each in
// a colour worked out from its values; a strip where only the background
// shows; and the scrolling banner's text, in its own colour.
#pragma once

#include <cstdint>

namespace demo {

constexpr int kWidth = 800;  // the window, in pixels
constexpr int kHeight = 480;

constexpr int kSwatchSize = 16;  // pixels on a side

enum class MarkOp {
  Fill,   // the square is `base`
  Add,    // `base`, then `colour` added with saturation (rectangle in add mode)
  Sub,    // `base`, then `colour` subtracted with saturation (subtract mode)
  Blend,  // `base`, then the weighted blend of `base` and `colour` (wide path only)
};

// One swatch of the legend: its top-left pixel at column x, row yFromTop.
struct Mark {
  const char* label;
  MarkOp op;
  int x, yFromTop;
  uint32_t base;
  uint32_t colour;
  uint32_t weightBase;    // Blend only: weight bytes of `base`
  uint32_t weightColour;  // Blend only: weight bytes of `colour`
};

// The legend runs along the footer, in colours of the scene's palette; the
// add and subtract swatches saturate a channel each.
constexpr int kLegendTop = 449;
constexpr Mark kMarks[] = {
    {"fill", MarkOp::Fill, 96, kLegendTop, 0x00F0B040, 0, 0, 0},
    {"add", MarkOp::Add, 176, kLegendTop, 0x00A04050, 0x00803C20, 0, 0},
    {"sub", MarkOp::Sub, 248, kLegendTop, 0x0050C8E0, 0x00702820, 0, 0},
    {"blend", MarkOp::Blend, 320, kLegendTop, 0x00F04080, 0x0040C0F0, 0x00707070, 0x00909090},
};

// Column kBareColumn from row kBareTop to kBareTop + kBareRows - 1: nothing
// but the background is drawn there.
constexpr int kBareColumn = 16;
constexpr int kBareTop = 60;
constexpr int kBareRows = 296;

// The banner: kBannerText in kBannerColour, DejaVu Sans Mono Bold of
// kBannerPixels pixels, its glyph cells wholly inside the band of
// kBannerRows rows from kBannerTop, scrolling from right to left.
constexpr const char* kBannerText = "gfx draws every pixel of this window";
constexpr uint32_t kBannerColour = 0x00FFD49A;
constexpr int kBannerPixels = 24;
constexpr int kBannerTop = 374;
constexpr int kBannerRows = 44;

}  // namespace demo
