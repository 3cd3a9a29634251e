/* SPDX-License-Identifier: MIT */
/* A C99 program built against the public header: the records, the mode codes
   and a few calls, checked by their results. */
#include <gfx/gfx.h>
#include <stddef.h>
#include <stdio.h>

/* Draws through the C interface into a 4 by 3 buffer and compares the results; a failed CHECK
   prints its place and adds to this count, so later checks still run and main's exit status
   reports them all. */
static int failures;
#define CHECK(cond)                                              \
  do {                                                           \
    if (!(cond)) {                                               \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #cond); \
      failures++;                                                \
    }                                                            \
  } while (0)

int main(void) {
  uint32_t pixels[4 * 3] = {0};
  GFXSurface surface = {0};
  GFXRect rect = {1, 0, 2, 1};
  GFXPoint point = {1, 2};
  GFXSize size = {4, 3};
  size_t i;

  (void)point;
  (void)size;
  surface.pixels = pixels;
  surface.width = 4;
  surface.height = 3;
  surface.color = 0x00FF8040u;
  surface.mode = GFXMODE_FILL;
  GFXEnableMMX(1);
  GFXFillRect(&surface, &rect);
  GFXEnableMMX(0);
  for (i = 0; i < 12; ++i) {
    /* Edges are inclusive and y = 0 is the last row in memory: y = 0 gives 2 * 4 + 1 = 9 and 10, y
       = 1 gives 5 and 6. */
    int inside = (i == 5 || i == 6 || i == 9 || i == 10);
    CHECK(pixels[i] == (inside ? 0x00FF8040u : 0u));
  }
  /* Pixel 0 lies outside the rectangle and still holds 0, so the result is the added colour with
     its top byte cleared. */
  GFXPset(&pixels[0], 0x01010101u, GFXMODE_ADD);
  CHECK(pixels[0] == 0x00010101u);
  CHECK(sizeof(GFXRect) == 16 && sizeof(GFXGlyph) == 4);
  CHECK(GFXMODE_ADDS == 3);
  if (failures == 0) printf("c host: ok\n");
  return failures != 0;
}
