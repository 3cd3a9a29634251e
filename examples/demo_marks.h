/* SPDX-License-Identifier: MIT */
// The fixed marks of the live demo: small squares at known places in known
// colours, drawn over everything else in every frame, so that a screenshot
// can be checked against colours worked out from these values alone.
#pragma once

#include <cstdint>

namespace demo {

constexpr int kMarkSize = 16;  // pixels on a side
constexpr int kMarkInset = 4;  // from the window's edges

enum class MarkOp {
  Fill,   // the square is `base`
  Add,    // `base`, then `colour` added with saturation (rectangle in add mode)
  Sub,    // `base`, then `colour` subtracted with saturation (subtract mode)
  Blend,  // `base`, then the weighted blend of `base` and `colour` (wide path only)
};

enum class Place { TopLeft, TopRight, BottomLeft, BottomRight, TopCentre };

struct Mark {
  Place place;
  MarkOp op;
  uint32_t base;
  uint32_t colour;
  uint32_t weightBase;    // Blend only: weight bytes of `base`
  uint32_t weightColour;  // Blend only: weight bytes of `colour`
};

constexpr Mark kMarks[] = {
    {Place::TopLeft, MarkOp::Fill, 0x00D02020, 0, 0, 0},
    {Place::TopRight, MarkOp::Fill, 0x0020C040, 0, 0, 0},
    {Place::BottomLeft, MarkOp::Add, 0x00604020, 0x00C03070, 0, 0},
    {Place::BottomRight, MarkOp::Sub, 0x0080A0F0, 0x00A01030, 0, 0},
    {Place::TopCentre, MarkOp::Blend, 0x00F08000, 0x0000C0FF, 0x00808080, 0x00606060},
};

// The column and the row (counted from the top of the window) of a mark's
// top-left pixel in a window of width by height pixels.
constexpr void mark_origin(Place place, int width, int height, int* x, int* yFromTop) {
  const int far_x = width - kMarkInset - kMarkSize;
  const int far_y = height - kMarkInset - kMarkSize;
  switch (place) {
    case Place::TopLeft: *x = kMarkInset, *yFromTop = kMarkInset; break;
    case Place::TopRight: *x = far_x, *yFromTop = kMarkInset; break;
    case Place::BottomLeft: *x = kMarkInset, *yFromTop = far_y; break;
    case Place::BottomRight: *x = far_x, *yFromTop = far_y; break;
    case Place::TopCentre: *x = (width - kMarkSize) / 2, *yFromTop = kMarkInset; break;
  }
}

}  // namespace demo
