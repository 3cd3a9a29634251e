/* SPDX-License-Identifier: MIT */
/* A host that keeps the switches' promise on an older processor: it calls
 * every export once in the switch state it is given (plain: both clear; mmx:
 * MMX alone, as on a Pentium II; sse: both, as on a Pentium III), each in a
 * process of its own, with spans long enough to reach every loop of the
 * wide paths (the streaming ones included). It prints one line per export
 * and fails if any call dies, for instance on an instruction the processor
 * lacks: run under QEMU's older processor models, it shows which exports
 * need more than the host promised. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gfx/gfx.h"

/* Runs each entry of kCalls in a forked child and reports which ones end badly. The parent fills
   the buffers once, before the first fork; a child then sets the switches, makes its calls on its
   own copy of that data and exits, so a crash or a write in one entry cannot touch the next. The
   parent waits for each child, prints its line and adds up the exports, and its exit code tells
   whether any died. */
enum { N = 1 << 19, W = 64, H = 64 }; /* N pixels: 2 MiB, past every streaming threshold */

/* a and b hold the input and c is the separate target, though several calls work on a in place. */
static uint32_t *a, *b, *c;
static uint32_t table[256];
static int32_t offsets[W * H];
static const uint32_t bits[4] = {0x0F0F0F0Fu, 0xF0F0F0F0u, 0xFFFFFFFFu, 0x12345678u};
static const GFXGlyph glyphs[2] = {{0, 8}, {8, 8}};

/* Describes the first W x H pixels of c. The memset leaves the fields not named here at zero, and
   pitch is in bytes. */
static GFXSurface surface(int32_t mode) {
  GFXSurface s;
  memset(&s, 0, sizeof s);
  s.pixels = c;
  s.width = W;
  s.height = H;
  s.color = 0x40302010u;
  s.mode = mode;
  s.color2 = 0x00C0C0C0u;
  s.alpha = 100;
  s.pitch = 4 * W;
  return s;
}

/* Empty, because main calls all three switches round each entry; this one tests just those calls. */
static void switches(void) {}

static void alloc(void) { GFXFree(GFXAlloc(1000)); }
static void add_value(void) { GFXAddValue(a, a, 0x01020304u, W, W, H); }
static void adds_value(void) { GFXAddsValue(a, a, 0x01020304u, 0x00808080u, W, W, H); }
static void sub_value(void) { GFXSubValue(a, a, 0x01020304u, W, W, H); }
static void fill(void) { GFXFill(a, 0x11223344u, N); }
static void pset(void) {
  GFXPset(a, 0x01010101u, GFXMODE_ADD);
  GFXPset(a + 1, 0x01010101u, GFXMODE_SUB);
}
/* Odd spans, here N - 3 and further down N - 1, leave pixels over after loops that take 2, 4 or 8
   at a time. */
static void add_bmp(void) { GFXAddBMP(a, b, N - 3); }
static void sub_bmp(void) { GFXSubBMP(a, b, N - 3); }
static void xsub_bmp(void) { GFXXSubBMP(a, b, N - 3); }
static void add_scaling(void) { GFXAddBMPScaling(a, b, 0x80808080u, N - 1); }
static void blacken(void) { GFXBlacken(a, b, 0x80808080u, N - 1); }
static void whiten(void) { GFXWhiten(a, b, 0x80808080u, N - 1); }
static void overlay(void) { GFXOverlay(a, b, N - 1); }
static void blend(void) { GFXBlendBMP(c, a, b, 0x80FF4010u, 0x7F00C0EFu, N - 1); }
static void monotone(void) { GFXMonotone(a, 77, N - 1); }
static void blur(void) { GFXBlur(c, a, W, H); }
static void add_noise(void) { GFXAddNoise(c, a, 60, W, H); }
static void sub_noise(void) { GFXSubNoise(c, a, 60, W, H); }
static void slice_noise(void) { GFXAddSliceNoise(c, 5, W, H); }
static void blit(void) { GFXSIMDBlit(c, a, N - 1); }
/* 500 rows of 4004 bytes are 2,002,000 bytes, within the 2,097,152 of N pixels. 1000 pixels take
   4000 bytes, so a pitch of 4004 leaves a gap of one pixel between rows. */
static void blit2(void) { GFXSIMDBlit2(c, a, 1000, 500, 4004, 4000); }
static void blit_table(void) { GFXSIMDBlitTable(c, a, table, N - 1); }
static void displace(void) { GFXDisplace(c, a, offsets, W, H, 4 * W); }
static void rgb24(void) { GFXRGB24((uint8_t*)c, a, 0, N / 4, 3); }
static void decode(void) { (void)GFXDecodeRGB(0x00112233u); }

static const GFXFont font = {bits, 64, 2, glyphs, "AB", 1};
static const GFXSize target = {W, H}, mask = {64, 2};
static const GFXPoint at = {3, 5};
static void put_mono(void) { GFXPutMonoBMP(c, &target, bits, &mask, &at, 0x00FF00FFu); }
static void add_mono(void) { GFXAddMonoBMP(c, &target, bits, &mask, &at, 0x00010101u); }
static void sub_mono(void) { GFXSubMonoBMP(c, &target, bits, &mask, &at, 0x00010101u); }
static void put_chr(void) { GFXPutMonoFontChr(c, &target, &font, 1, &at, 0x00FF00FFu); }
static void add_chr(void) { GFXAddMonoFontChr(c, &target, &font, 0, &at, 0x00010101u); }
static void sub_chr(void) { GFXSubMonoFontChr(c, &target, &font, 1, &at, 0x00010101u); }
static void string(void) { GFXDrawString(c, &target, &font, "ABBA", &at, 0x00FF00FFu, 1); }

/* Each draw mode in turn. */
static void each_mode(void (*draw)(const GFXSurface*, const GFXRect*)) {
  static const GFXRect r = {2, 40, 50, 3};
  int32_t mode;
  /* Steps by one from GFXMODE_FILL to GFXMODE_ADDS, so a mode with a value outside that span would
     not be drawn. */
  for (mode = GFXMODE_FILL; mode <= GFXMODE_ADDS; ++mode) {
    GFXSurface s = surface(mode);
    draw(&s, &r);
  }
}
static void rects(void) { each_mode(GFXFillRect); }
static void hline(void) { each_mode(GFXDrawHorizontalLine); }
static void vline(void) {
  static const GFXRect r = {7, 60, 50, 3};
  GFXSurface s = surface(GFXMODE_ADD);
  GFXDrawVerticalLine(&s, &r);
}
static const GFXPoint p0 = {1, 2}, p1 = {60, 45};
static void line(void) {
  GFXSurface s = surface(GFXMODE_FILL);
  GFXDrawLine(&s, &p0, &p1);
}
static void aa_line(void) {
  GFXSurface s = surface(GFXMODE_FILL);
  GFXDrawAALine(&s, &p0, &p1);
}
static void blend_line(void) {
  GFXSurface s = surface(GFXMODE_FILL);
  GFXDrawLineBlend(&s, &p0, &p1);
}
static void layer_alpha(void) { GFXSetLayerAlpha(0, 128); }

struct Call {
  /* Names are parted by single spaces. main counts by the spaces, so a doubled one would add an
     export. */
  const char* names; /* the exports it calls */
  void (*run)(void);
};
static const struct Call kCalls[] = {
    {"GFXEnableMMX GFXEnableSSE GFXLockEMMS", switches},
    {"GFXAlloc GFXFree", alloc},
    {"GFXAddValue", add_value},
    {"GFXAddsValue", adds_value},
    {"GFXSubValue", sub_value},
    {"GFXFill", fill},
    {"GFXPset", pset},
    {"GFXAddBMP", add_bmp},
    {"GFXSubBMP", sub_bmp},
    {"GFXXSubBMP", xsub_bmp},
    {"GFXAddBMPScaling", add_scaling},
    {"GFXBlacken", blacken},
    {"GFXWhiten", whiten},
    {"GFXOverlay", overlay},
    {"GFXBlendBMP", blend},
    {"GFXMonotone", monotone},
    {"GFXBlur", blur},
    {"GFXAddNoise", add_noise},
    {"GFXSubNoise", sub_noise},
    {"GFXAddSliceNoise", slice_noise},
    {"GFXSIMDBlit", blit},
    {"GFXSIMDBlit2", blit2},
    {"GFXSIMDBlitTable", blit_table},
    {"GFXDisplace", displace},
    {"GFXRGB24", rgb24},
    {"GFXDecodeRGB", decode},
    {"GFXPutMonoBMP", put_mono},
    {"GFXAddMonoBMP", add_mono},
    {"GFXSubMonoBMP", sub_mono},
    {"GFXPutMonoFontChr", put_chr},
    {"GFXAddMonoFontChr", add_chr},
    {"GFXSubMonoFontChr", sub_chr},
    {"GFXDrawString", string},
    {"GFXFillRect", rects},
    {"GFXDrawHorizontalLine", hline},
    {"GFXDrawVerticalLine", vline},
    {"GFXDrawLine", line},
    {"GFXDrawAALine", aa_line},
    {"GFXDrawLineBlend", blend_line},
    {"GFXSetLayerAlpha", layer_alpha},
};

int main(int argc, char** argv) {
  const char* state = argc > 1 ? argv[1] : "";
  const int mmx = strcmp(state, "mmx") == 0 || strcmp(state, "sse") == 0;
  const int sse = strcmp(state, "sse") == 0;
  size_t i, died = 0, exports = 0;
  if (!mmx && strcmp(state, "plain") != 0) {
    fprintf(stderr, "usage: floor_host plain|mmx|sse\n");
    return 2;
  }
  a = calloc(N + 64, 4);
  b = calloc(N + 64, 4);
  c = calloc(N + 64, 4);
  if (!a || !b || !c) return 1;
  for (i = 0; i < N; ++i) {
    a[i] = (uint32_t)(i * 2654435761u);
    b[i] = (uint32_t)(i * 40503u + 17u);
  }
  /* The same value in all four bytes: entry 0x12 is 0x12121212. */
  for (i = 0; i < 256; ++i) table[i] = (uint32_t)(i * 0x01010101u);
  /* Byte offsets of whole pixels, at most 4 * 4095 = 16380, inside the 16384 bytes of W x H
     pixels. i = 600 gives 4200 % 4096 = 104, so 416. */
  for (i = 0; i < W * H; ++i) offsets[i] = (int32_t)(4 * ((i * 7) % (W * H)));
  for (i = 0; i < sizeof kCalls / sizeof kCalls[0]; ++i) {
    const char* n;
    int status = 0;
    pid_t pid;
    /* Starts at the first name and steps to each following space: 3 for the first entry, 1 for an
       entry with a single name. */
    for (n = kCalls[i].names; n; n = strchr(n + 1, ' ')) ++exports;
    /* Empties the buffer before the fork, so the child holds no copy of lines still to be printed. */
    fflush(stdout);
    pid = fork();
    if (pid == 0) {
      /* Set in the child, so the parent itself makes no library call and outlives an instruction
         the processor lacks. */
      GFXEnableMMX(mmx);
      GFXEnableSSE(sse);
      kCalls[i].run();
      GFXLockEMMS(0);
      /* _exit skips the stdio flush and the exit handlers inherited from the parent. */
      _exit(0);
    }
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return 1;
    /* A child killed by a signal has no exit code to read, so WIFEXITED is tested first. */
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      printf("ok      %s\n", kCalls[i].names);
    } else {
      printf("died    %s (%s %d)\n", kCalls[i].names, WIFSIGNALED(status) ? "signal" : "exit",
             WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
      /* Charged to each name of the entry, since the status does not tell which of its calls
         failed. */
      for (n = kCalls[i].names; n; n = strchr(n + 1, ' ')) ++died;
    }
  }
  printf("%s: %lu of %lu exports died\n", state, (unsigned long)died, (unsigned long)exports);
  free(a);
  free(b);
  free(c);
  return died == 0 ? 0 : 1;
}
