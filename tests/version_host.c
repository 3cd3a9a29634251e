/* SPDX-License-Identifier: MIT */
/* The header's version macros against the version the build was given.
   Usage: version_host MAJOR.MINOR.PATCH */
#include <gfx/gfx.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  char header[64];
  snprintf(header, sizeof header, "%d.%d.%d", GFX_VERSION_MAJOR, GFX_VERSION_MINOR,
           GFX_VERSION_PATCH);
  if (argc != 2 || strcmp(argv[1], header) != 0) {
    fprintf(stderr, "header version %s, build version %s\n", header, argc == 2 ? argv[1] : "?");
    return 1;
  }
  return 0;
}
