/* SPDX-License-Identifier: MIT */
/* A 32-bit Windows caller owes a function only 4-byte stack alignment, and
   code built by other compilers gives no more. This host calls the pixel
   functions with the stack pointer 0, 4, 8 and 12 bytes past a 16-byte
   boundary, on every path, and checks that each run draws the same pixels
   (a function that kept vectors in misaligned stack slots would fault). */
#include <gfx/gfx.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* call_at_offset(fn, off): calls fn() with esp at off past a 16-byte
   boundary at the call instruction. */
void call_at_offset(void (*fn)(void), unsigned off);
/* The saved %ebp brings the stack back, since the rounding and the subtraction lose the old %esp.
   The offsets 0, 4, 8 and 12 between them reach all four 4-byte positions within 16 bytes. */
__asm__(
    ".text\n"
    ".globl _call_at_offset\n"
    "_call_at_offset:\n"
    "  push %ebp\n"
    "  mov %esp, %ebp\n"
    "  mov 8(%ebp), %eax\n"
    "  mov 12(%ebp), %ecx\n"
    "  and $-16, %esp\n"
    "  sub %ecx, %esp\n"
    "  call *%eax\n"
    "  mov %ebp, %esp\n"
    "  pop %ebp\n"
    "  ret\n");

/* 37 is odd, so a row never divides evenly into groups of 2, 4 or 8 pixels. */
enum { W = 37, H = 9, N = W * H };
static uint32_t a[N], b[N], c[N], table[256];
static uint8_t rgb[N * 3];
static int32_t offsets[N];
static uint32_t maskBits[H * 2], fontBits[8];
static const GFXGlyph glyphs[2] = {{0, 5}, {5, 3}};
static uint32_t digest;

/* An FNV-1a step per byte, continuing from the current digest, so the order of bytes and of calls
   matters. */
static void mix(const void* p, size_t n) {
  const unsigned char* s = (const unsigned char*)p;
  size_t i;
  for (i = 0; i < n; ++i) digest = (digest ^ s[i]) * 16777619u;
}

/* Takes and returns nothing, as call_at_offset passes no arguments: input and result lie in the
   static arrays and digest. Each path starts from the pixels the one before left, so an early
   difference can carry through to the end. */
static void draw(void) {
  GFXSize size = {W, H}, maskSize = {40, H};
  GFXPoint at = {3, 2}, from = {1, 1}, to = {W - 2, H - 3};
  GFXRect rect = {2, 1, 30, 6};
  GFXFont font = {fontBits, 8, 8, glyphs, "ab", 1};
  GFXSurface s;
  int path;
  memset(&s, 0, sizeof s);
  s.pixels = c;
  s.width = W;
  s.height = H;
  s.color = 0x40806020u;
  s.color2 = 0x00C0C0C0u;
  s.alpha = 100;
  s.pitch = W * 4;
  /* Path 0 has both switches off, path 1 has MMX alone, path 2 has both on. */
  for (path = 0; path < 3; ++path) {
    GFXEnableMMX(path >= 1);
    GFXEnableSSE(path == 2);
    GFXAddValue(a, a, 0x01020304u, W, W, H);
    GFXAddsValue(b, b, 0x10101010u, 0x00E0E0E0u, W, W, H);
    GFXSubValue(c, c, 0x03030303u, W, W, H);
    /* Starts 12 bytes into the array, thus at another 16-byte alignment than c itself. */
    GFXFill(c + 3, 0x11223344u, 7);
    GFXPset(c + 1, 0x01010101u, GFXMODE_ADD);
    GFXAddBMP(a, b, N);
    GFXSubBMP(b, c, N);
    GFXXSubBMP(c, a, N);
    GFXAddBMPScaling(a, b, 0x80808080u, N);
    GFXBlacken(b, c, 0x40404040u, N);
    GFXWhiten(c, a, 0x20202020u, N);
    GFXOverlay(a, c, N);
    GFXBlendBMP(c, a, b, 0x60606060u, 0x90909090u, N);
    GFXMonotone(b, 100, N);
    GFXBlur(a, c, W, H);
    GFXAddNoise(b, a, 30, W, H);
    GFXSubNoise(c, b, 20, W, H);
    GFXAddSliceNoise(a, 3, W, H);
    GFXSIMDBlit(b, a, N - 5);
    GFXSIMDBlit2(c, a, W - 4, H, W * 4, W * 4);
    GFXSIMDBlitTable(a, c, table, N);
    GFXDisplace(b, c, offsets, W, H, W * 4);
    GFXRGB24(rgb, a, 0, N, 1);
    /* A returned value lands in no array, so it goes into digest here. */
    digest ^= GFXDecodeRGB(a[5]);
    GFXPutMonoBMP(a, &size, maskBits, &maskSize, &at, 0x00FF00FFu);
    GFXAddMonoBMP(b, &size, maskBits, &maskSize, &at, 0x00100010u);
    GFXSubMonoBMP(c, &size, maskBits, &maskSize, &at, 0x00100010u);
    GFXPutMonoFontChr(a, &size, &font, 0, &at, 0x00FFFFFFu);
    GFXAddMonoFontChr(b, &size, &font, 1, &at, 0x00202020u);
    GFXSubMonoFontChr(c, &size, &font, 1, &at, 0x00202020u);
    GFXDrawString(a, &size, &font, "abba", &from, 0x00808080u, 1);
    for (s.mode = GFXMODE_FILL; s.mode <= GFXMODE_ADDS; ++s.mode) {
      GFXFillRect(&s, &rect);
      GFXDrawHorizontalLine(&s, &rect);
      GFXDrawVerticalLine(&s, &rect);
    }
    GFXDrawLine(&s, &from, &to);
    GFXDrawAALine(&s, &to, &from);
    GFXDrawLineBlend(&s, &from, &to);
  }
  GFXEnableMMX(0);
  GFXEnableSSE(0);
  mix(a, sizeof a);
  mix(b, sizeof b);
  mix(c, sizeof c);
  mix(rgb, sizeof rgb);
}

/* Must run before each draw, which overwrites its own inputs; otherwise the digests could not be
   compared. */
static void reset(void) {
  uint32_t x = 12345;
  int i;
  for (i = 0; i < N; ++i) {
    a[i] = x = x * 1103515245u + 12345u;
    b[i] = x = x * 1103515245u + 12345u;
    c[i] = x = x * 1103515245u + 12345u;
    /* A multiple of 4 from 0 to (N - 1) * 4 = 1328. */
    offsets[i] = (int32_t)((x >> 8) % N) * 4;
  }
  /* Repeats i in all four bytes: 0x80 gives 0x80808080. */
  for (i = 0; i < 256; ++i) table[i] = (uint32_t)i * 0x01010101u;
  for (i = 0; i < H * 2; ++i) maskBits[i] = 0x5A5AA5A5u >> i;
  for (i = 0; i < 8; ++i) fontBits[i] = 0xB5u << (i & 3);
  memset(rgb, 0, sizeof rgb);
  digest = 2166136261u;
  /* Restarts the C runtime's random sequence, so that numbers drawn from it repeat in each run. */
  srand(7);
}

int main(void) {
  unsigned off;
  uint32_t want = 0;
  int failures = 0;
  for (off = 0; off < 16; off += 4) {
    reset();
    call_at_offset(draw, off);
    /* The run at offset 0 sets the reference, so the digests are compared only with each other. */
    if (off == 0) want = digest;
    if (digest != want) {
      fprintf(stderr, "win stack host: stack %u bytes off draws other pixels\n", off);
      failures++;
    }
  }
  if (failures == 0) printf("win stack host: ok\n");
  return failures != 0;
}
