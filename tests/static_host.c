/* SPDX-License-Identifier: MIT */
/* A host with the static library linked in. The functions work, and the
   blocks left allocated are freed when the process exits, by the library's
   own unload code: a handler registered here before any static constructor
   runs after it and measures what the allocator still holds. */
#include <gfx/gfx.h>
#include <malloc.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

enum { BLOCK = 4 << 20 };

/* Under AddressSanitizer the allocator is its own and counts for itself. */
size_t __sanitizer_get_current_allocated_bytes(void) __attribute__((weak));

static size_t in_use(void) {
  if (__sanitizer_get_current_allocated_bytes) return __sanitizer_get_current_allocated_bytes();
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

static size_t with_block;

static void after_unload(void) {
  size_t now = in_use();
  if (now + BLOCK / 2 > with_block) {
    fprintf(stderr, "%zu bytes in use at exit, %zu with the block: it was not freed\n", now,
            with_block);
    _exit(1);
  }
}

__attribute__((constructor(101))) static void first(void) { atexit(after_unload); }

int main(void) {
  uint32_t pixels[8] = {0};
  GFXFill(pixels, 0x11223344u, 8);
  for (int i = 0; i < 8; i++) {
    if (pixels[i] != 0x11223344u) {
      fprintf(stderr, "GFXFill stored %08x at %d\n", (unsigned)pixels[i], i);
      return 1;
    }
  }
  unsigned char* block = GFXAlloc(BLOCK);
  if (block == NULL || ((uintptr_t)block & 15) != 0 || block[BLOCK - 1] != 0) {
    fprintf(stderr, "GFXAlloc gave no zeroed, aligned block\n");
    return 1;
  }
  block[0] = 1;
  with_block = in_use();
  return 0; /* the block is left to the library */
}
