/* SPDX-License-Identifier: MIT */
/* A program outside gfx's tree: its header's version is the package's (the
   first argument), and a few calls work. */
#include <gfx/gfx.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  char header[64];
  uint32_t pixels[16] = {0};
  GFXSurface surface = {0};
  GFXRect rect = {1, 1, 2, 2};
  int i;

  snprintf(header, sizeof header, "%d.%d.%d", GFX_VERSION_MAJOR, GFX_VERSION_MINOR,
           GFX_VERSION_PATCH);
  if (argc != 2 || strcmp(argv[1], header) != 0) {
    fprintf(stderr, "header version %s, package version %s\n", header, argc == 2 ? argv[1] : "?");
    return 1;
  }
  surface.pixels = pixels;
  surface.width = 4;
  surface.height = 4;
  surface.color = 0x00C08040u;
  surface.mode = GFXMODE_FILL;
  GFXFillRect(&surface, &rect);
  for (i = 0; i < 16; i++) {
    int inside = i % 4 >= 1 && i % 4 <= 2 && i / 4 >= 1 && i / 4 <= 2;
    if (pixels[i] != (inside ? 0x00C08040u : 0u)) {
      fprintf(stderr, "pixel %d is %08x\n", i, (unsigned)pixels[i]);
      return 1;
    }
  }
  GFXSetLayerAlpha(0, 128); /* no window: nothing happens, whatever the build */
  printf("gfx %s\n", header);
  return 0;
}
