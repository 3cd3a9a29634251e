/* SPDX-License-Identifier: MIT */
/* A first gfx program: fill a surface, draw a rectangle, a line and a string
   in a tiny built-in font, and write the picture as a PPM file. The buffer is
   a bottom-up bitmap: memory row 0 is the bottom of the picture, so y = 0,
   the last row in memory, is its top row. */
#include <gfx/gfx.h>
#include <stdio.h>

enum { W = 120, H = 40, STRIP = 20, ROWS = 7 };
static const char* art[ROWS] = {/* H, E, L and O, five columns each, as seen: top row first */
                                "#...#######.....###.", "#...##....#....#...#",
                                "#...##....#....#...#", "#########.#....#...#",
                                "#...##....#....#...#", "#...##....#....#...#",
                                "#...###########.###."};

int main(int argc, char** argv) {
  static uint32_t pixels[W * H], bits[(STRIP * ROWS + 31) / 32];
  for (int i = 0; i < STRIP * ROWS; i++) /* bit r * STRIP + c: glyph row r from the bottom */
    if (art[ROWS - 1 - i / STRIP][i % STRIP] == '#') bits[i / 32] |= 1u << i % 32;
  const GFXGlyph glyphs[] = {{0, 5}, {5, 5}, {10, 5}, {15, 5}};
  const GFXFont font = {bits, STRIP, ROWS, glyphs, "HELO", 1};
  GFXSurface s = {.pixels = pixels, .width = W, .height = H, .pitch = W * 4};
  GFXFill(pixels, 0x202020, W * H); /* colours are 0xRRGGBB */
  GFXRect box = {10, 8, 60, 30};    /* left, top, right, bottom, y = 0 the top row */
  s.color = 0x3060C0;
  GFXFillRect(&s, &box);
  GFXPoint from = {0, 0}, to = {W - 1, H - 1}; /* lines count memory rows from the first */
  s.color = 0xFFFF00;
  GFXDrawLine(&s, &from, &to);
  GFXSize size = {W, H};
  GFXPoint at = {72, 30}; /* the text's bottom row is y = 30 */
  GFXDrawString(pixels, &size, &font, "HELLO", &at, 0xFFFFFF, 0);
  FILE* f = fopen(argc > 1 ? argv[1] : "hello.ppm", "wb");
  if (f == NULL) return 1;
  fprintf(f, "P6\n%d %d\n255\n", W, H);
  for (int i = 0; i < W * H; i++) { /* the top row first: the last in memory */
    const uint32_t p = pixels[(H - 1 - i / W) * W + i % W];
    const unsigned char rgb[3] = {p >> 16 & 255, p >> 8 & 255, p & 255};
    fwrite(rgb, 1, 3, f);
  }
  return fclose(f) != 0;
}
