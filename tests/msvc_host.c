/* SPDX-License-Identifier: MIT */
/* A host of a released gfx.dll, built the way a user of another compiler
   builds one: clang in MSVC mode (or MinGW gcc) against the import library,
   with KERNEL32 alone and no C runtime, so it has its own entry point and
   writes through WriteFile. It draws a small picture (a fill, a rectangle
   put and one added over it, a line, and a row each of the plain and the
   wide add), checks every pixel against rules of its own, prints the rows
   in hex, and exits with 1 on a mismatch. */
#include <gfx/gfx.h>
#include <stddef.h>

/* KERNEL32, declared by hand: there are no Windows headers here. */
typedef void* HANDLE;
#define STD_OUTPUT_HANDLE ((uint32_t)-11)
__declspec(dllimport) HANDLE __stdcall GetStdHandle(uint32_t which);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void* data, uint32_t size,
                                              uint32_t* written, void* overlapped);
__declspec(dllimport) void __stdcall ExitProcess(uint32_t code);

/* The compiler may call these for block copies and clears. */
void* memset(void* dst, int value, size_t size);
void* memcpy(void* dst, const void* src, size_t size);
void* memset(void* dst, int value, size_t size) {
  unsigned char* d = (unsigned char*)dst;
  while (size--) *d++ = (unsigned char)value;
  return dst;
}
void* memcpy(void* dst, const void* src, size_t size) {
  unsigned char* d = (unsigned char*)dst;
  const unsigned char* s = (const unsigned char*)src;
  while (size--) *d++ = *s++;
  return dst;
}

/* The records as the header gives them on 32-bit x86, under this compiler's
   layout rules (an array of negative size stops the build). */
#if defined(_M_IX86) || defined(__i386__)
typedef char surface_is_56_bytes[sizeof(GFXSurface) == 56 ? 1 : -1];
typedef char color_at_28[offsetof(GFXSurface, color) == 28 ? 1 : -1];
typedef char color2_at_44[offsetof(GFXSurface, color2) == 44 ? 1 : -1];
typedef char pitch_at_52[offsetof(GFXSurface, pitch) == 52 ? 1 : -1];
typedef char font_is_24_bytes[sizeof(GFXFont) == 24 ? 1 : -1];
#endif

enum { W = 16, H = 6 };
#define BACK 0x00102030u
#define PUT 0x00C08040u
#define ADDED 0x00808080u
#define LINE 0x00FFFF00u
#define SPAN 0x80F00810u

static HANDLE out;
static uint32_t pixels[W * H], want[W * H], span[W];

static void say(const char* text) {
  uint32_t size = 0, written;
  while (text[size]) size++;
  WriteFile(out, text, size, &written, NULL);
}

static void hex(uint32_t value) {
  char text[9];
  int i;
  for (i = 7; i >= 0; i--, value >>= 4) text[i] = "0123456789abcdef"[value & 15];
  text[8] = 0;
  say(text);
}

static void number(int value) {
  char text[12];
  int i = 11;
  text[i] = 0;
  do text[--i] = (char)('0' + value % 10);
  while ((value /= 10) != 0);
  say(text + i);
}

/* Byte-wise saturating sum of the bytes that `bytes` selects (1 per byte). */
static uint32_t adds(uint32_t p, uint32_t c, int bytes) {
  uint32_t r = 0;
  int k;
  for (k = 0; k < 4; k++) {
    uint32_t a = p >> 8 * k & 255, b = c >> 8 * k & 255;
    uint32_t s = (bytes >> k & 1) ? (a + b > 255 ? 255 : a + b) : a;
    r |= s << 8 * k;
  }
  return r;
}

/* The picture by the interface's rules: rectangles count y from the last
   memory row (y = 0 is memory row H - 1) and include both bounds; the line
   counts memory rows from the first; the plain add reaches every pixel and
   keeps byte 3, the wide one works on whole groups of four, all four bytes. */
static void expect(void) {
  int x, y, i;
  for (i = 0; i < W * H; i++) want[i] = BACK;
  for (y = 1; y <= 3; y++)
    for (x = 1; x <= 6; x++) want[(H - 1 - y) * W + x] = PUT;
  for (y = 2; y <= 4; y++)
    for (x = 4; x <= 9; x++) want[(H - 1 - y) * W + x] = adds(want[(H - 1 - y) * W + x], ADDED, 15);
  for (i = 0; i <= 5; i++) want[i * W + 9 + i] = LINE;
  for (x = 0; x < 7; x++) want[x] = adds(want[x], SPAN, 7);
  for (x = 0; x < 4; x++) want[(H - 1) * W + x] = adds(want[(H - 1) * W + x], SPAN, 15);
}

static void draw(void) {
  GFXSurface surface;
  GFXRect put = {1, 1, 6, 3}, added = {4, 2, 9, 4};
  GFXPoint from = {9, 0}, to = {14, 5};
  int x;

  for (x = 0; x < W; x++) span[x] = SPAN;
  memset(&surface, 0, sizeof surface);
  surface.pixels = pixels;
  surface.width = W;
  surface.height = H;
  surface.pitch = W * 4;
  GFXEnableMMX(0);
  GFXEnableSSE(0);
  GFXFill(pixels, BACK, W * H);
  surface.color = PUT;
  surface.mode = GFXMODE_FILL;
  GFXFillRect(&surface, &put);
  surface.color = ADDED;
  surface.mode = GFXMODE_ADD;
  GFXFillRect(&surface, &added);
  surface.color = LINE;
  GFXDrawLine(&surface, &from, &to);
  GFXAddBMP(pixels, span, 7); /* plain: memory row 0 */
  GFXEnableMMX(1);
  GFXAddBMP(pixels + (H - 1) * W, span, 7); /* wide: the last memory row */
  GFXEnableMMX(0);
}

void host_start(void) {
  int x, y, bad = 0;
  out = GetStdHandle(STD_OUTPUT_HANDLE);
  expect();
  draw();
  for (y = 0; y < H; y++) {
    say("row ");
    number(y);
    say(":");
    for (x = 0; x < W; x++) {
      say(" ");
      hex(pixels[y * W + x]);
    }
    say("\n");
  }
  for (y = 0; y < H; y++)
    for (x = 0; x < W; x++)
      if (pixels[y * W + x] != want[y * W + x]) {
        say("mismatch at x ");
        number(x);
        say(", memory row ");
        number(y);
        say(": ");
        hex(pixels[y * W + x]);
        say(", not ");
        hex(want[y * W + x]);
        say("\n");
        bad = 1;
      }
  say(bad ? "host: FAILED\n" : "host: ok\n");
  ExitProcess(bad);
}
