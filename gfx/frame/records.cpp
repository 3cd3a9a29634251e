// SPDX-License-Identifier: MIT
// The records cross the interface, and hosts build them themselves: on 32-bit
// x86 their byte layout is fixed. On 64-bit targets the pointers widen and
// everything else keeps its order with natural alignment.
#include <cstddef>

#include "gfx/gfx.h"

#define GFX_AT(type, field, offset) \
  static_assert(offsetof(type, field) == (offset), #type "." #field)

#if defined(__i386__)
GFX_AT(GFXSurface, pixels, 0);
GFX_AT(GFXSurface, width, 4);
GFX_AT(GFXSurface, height, 8);
GFX_AT(GFXSurface, reserved0, 12);
GFX_AT(GFXSurface, color, 28);
GFX_AT(GFXSurface, mode, 32);
GFX_AT(GFXSurface, reserved1, 36);
GFX_AT(GFXSurface, color2, 44);
GFX_AT(GFXSurface, alpha, 48);
GFX_AT(GFXSurface, pitch, 52);
static_assert(sizeof(GFXSurface) == 56);

GFX_AT(GFXFont, bits, 0);
GFX_AT(GFXFont, stripWidth, 4);
GFX_AT(GFXFont, height, 8);
GFX_AT(GFXFont, glyphs, 12);
GFX_AT(GFXFont, charMap, 16);
GFX_AT(GFXFont, spacing, 20);
static_assert(sizeof(GFXFont) == 24);
static_assert(sizeof(GFXWindow) == 4);
#endif

// Pointer-free records have the same layout everywhere.
GFX_AT(GFXPoint, x, 0);
GFX_AT(GFXPoint, y, 4);
static_assert(sizeof(GFXPoint) == 8);
GFX_AT(GFXSize, width, 0);
GFX_AT(GFXSize, height, 4);
static_assert(sizeof(GFXSize) == 8);
GFX_AT(GFXRect, left, 0);
GFX_AT(GFXRect, top, 4);
GFX_AT(GFXRect, right, 8);
GFX_AT(GFXRect, bottom, 12);
static_assert(sizeof(GFXRect) == 16);
GFX_AT(GFXGlyph, offset, 0);
GFX_AT(GFXGlyph, width, 2);
static_assert(sizeof(GFXGlyph) == 4);

// The pixel-bearing fields after the pointer sit where natural alignment puts them.
static_assert(offsetof(GFXSurface, width) == sizeof(void*));
static_assert(offsetof(GFXSurface, pitch) == offsetof(GFXSurface, alpha) + 4);
static_assert(sizeof(GFXWindow) == sizeof(void*));
