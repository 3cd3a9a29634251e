/* SPDX-License-Identifier: MIT */
/* gfx_font from C99: load a real font, draw a character with it, free it. */
#include <gfx/gfx_font.h>
#include <stdio.h>

/* Loads the font file named by its one argument at 16 pixels with the single character 'H', draws
   it into a 32 x 32 image that starts as zeros, and succeeds if at least one pixel is set; a
   loaded font is freed on each way out. */
int main(int argc, char** argv) {
  enum { W = 32, H = 32 };
  static uint32_t pixels[W * H];
  const GFXSize size = {W, H};
  const GFXPoint at = {0, H - 1};
  char message[256];
  GFXLoadedFont* font = NULL;
  const unsigned char chars[] = {'H'};
  int i, lit = 0;
  if (argc != 2) return 2;
  if (gfxfont_load(argv[1], 16, chars, 1, &font, message, sizeof message) != GFXFONT_OK) {
    fprintf(stderr, "%s\n", message);
    return 1;
  }
  if (gfxfont_left_out(font) != 0 || message[0] != '\0') {
    fprintf(stderr, "'H' left out: %s\n", message);
    gfxfont_free(font);
    return 1;
  }
  GFXDrawString(pixels, &size, gfxfont_record(font), "H", &at, 0xFFFFFFFFu, 0);
  gfxfont_free(font);
  gfxfont_free(NULL);
  for (i = 0; i < W * H; ++i) lit += pixels[i] != 0;
  printf("%d pixels drawn\n", lit);
  return lit > 0 ? 0 : 1;
}
