/* SPDX-License-Identifier: MIT */
/* A program outside gfx's tree that uses gfx_font: a file that is not there
   is refused with the system's reason, and nothing is built. */
#include <gfx/gfx_font.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  char message[256] = "";
  GFXLoadedFont* font = (GFXLoadedFont*)&message; /* anything but NULL */
  const GFXFontStatus status =
      gfxfont_load("no-such-font.ttf", 16, NULL, 0, &font, message, sizeof message);
  if (status != GFXFONT_NO_FILE || font != NULL || strstr(message, "no-such-font.ttf") == NULL) {
    fprintf(stderr, "status %d, font %p, message '%s'\n", (int)status, (void*)font, message);
    return 1;
  }
  gfxfont_free(NULL);
  return 0;
}
