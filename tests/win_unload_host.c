/* SPDX-License-Identifier: MIT */
/* A Windows host that counts gfx.dll's calls of GlobalAlloc and GlobalFree
   (through its import table) and checks: each GFXAlloc takes two blocks of
   global memory, a refused one gives 0 and leaks nothing, FreeLibrary frees
   every block still outstanding, and a second LoadLibrary starts with an
   empty registry.
   Usage: win_unload_host gfx.dll */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "win_iat.h"

typedef void*(__cdecl* alloc_fn)(int32_t);
typedef int32_t(__cdecl* free_fn)(void*);
typedef HGLOBAL(WINAPI* global_alloc_fn)(UINT, SIZE_T);
typedef HGLOBAL(WINAPI* global_free_fn)(HGLOBAL);

static global_alloc_fn system_alloc;
static global_free_fn system_free;
static int failures;
static int refuse_in = -1; /* refuse the allocation this many calls from now */

/* The blocks gfx.dll holds. */
static void* live[64];
static int live_count, allocs, frees, bad_flags;

static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "win unload host: %s\n", what);
    failures++;
  }
}

static HGLOBAL WINAPI counting_alloc(UINT flags, SIZE_T size) {
  HGLOBAL block;
  if (refuse_in >= 0 && refuse_in-- == 0) return NULL;
  if (flags != (GMEM_FIXED | GMEM_ZEROINIT)) bad_flags++;
  block = system_alloc(flags, size);
  if (block != NULL && live_count < 64) live[live_count++] = block;
  allocs++;
  return block;
}

static HGLOBAL WINAPI counting_free(HGLOBAL block) {
  int i;
  frees++;
  for (i = 0; i < live_count; ++i) {
    if (live[i] == block) {
      live[i] = live[--live_count];
      return system_free(block);
    }
  }
  fprintf(stderr, "win unload host: GlobalFree of a block not handed out\n");
  failures++;
  return system_free(block);
}

static FARPROC must(HMODULE lib, const char* name) {
  FARPROC p = GetProcAddress(lib, name);
  if (p == NULL) fprintf(stderr, "missing %s\n", name);
  return p;
}

/* Loads the DLL and puts the counting allocator in its import table. */
static HMODULE load(const char* path, alloc_fn* alloc, free_fn* release) {
  FARPROC a, f;
  HMODULE lib = LoadLibraryA(path);
  if (lib == NULL) return NULL;
  system_alloc = (global_alloc_fn)gfxtest_patch_import(lib, "kernel32.dll", "GlobalAlloc",
                                                       (void*)counting_alloc);
  system_free =
      (global_free_fn)gfxtest_patch_import(lib, "kernel32.dll", "GlobalFree", (void*)counting_free);
  a = must(lib, "GFXAlloc");
  f = must(lib, "GFXFree");
  if (system_alloc == NULL || system_free == NULL || a == NULL || f == NULL) return NULL;
  memcpy(alloc, &a, sizeof *alloc);
  memcpy(release, &f, sizeof *release);
  return lib;
}

int main(int argc, char** argv) {
  alloc_fn alloc;
  free_fn release;
  HMODULE lib;
  unsigned char* kept;
  void* other;
  int i, zero = 1;

  if (argc != 2) return 2;
  lib = load(argv[1], &alloc, &release);
  if (lib == NULL) {
    fprintf(stderr, "win unload host: cannot load %s or patch its imports\n", argv[1]);
    return 1;
  }

  kept = (unsigned char*)alloc(1000);
  other = alloc(10);
  check(kept != NULL && other != NULL, "GFXAlloc gave 0");
  if (kept == NULL || other == NULL) return 1;
  check(((uintptr_t)kept & 15) == 0 && ((uintptr_t)other & 15) == 0, "unaligned block");
  for (i = 0; i < 1000; ++i) zero &= kept[i] == 0;
  check(zero, "a block is not zero-filled");
  check(allocs == 4 && live_count == 4, "two GlobalAlloc calls per block (record and block)");
  check(bad_flags == 0, "GlobalAlloc without GMEM_FIXED | GMEM_ZEROINIT");

  /* Refused: the record, then the block; nothing may stay behind. */
  refuse_in = 0;
  check(alloc(100) == NULL, "GFXAlloc with its record refused did not give 0");
  refuse_in = 1;
  check(alloc(100) == NULL, "GFXAlloc with its block refused did not give 0");
  refuse_in = -1;
  check(live_count == 4, "a refused GFXAlloc left memory behind");

  check(release(kept + 16) == 0, "GFXFree of an address inside a block");
  check(release(other) == 1 && release(other) == 0, "GFXFree of a block, twice");
  check(live_count == 2, "GFXFree did not give both of its blocks back");

  /* FreeLibrary with one block outstanding. */
  FreeLibrary(lib);
  check(GetModuleHandleA(argv[1]) == NULL, "FreeLibrary did not unload the DLL");
  check(live_count == 0, "FreeLibrary left blocks allocated");

  /* A reload starts empty, and frees what it is left with too. */
  lib = load(argv[1], &alloc, &release);
  if (lib == NULL) return 1;
  check(release(kept) == 0, "the reloaded registry still knows an old block");
  check(alloc(64) != NULL && live_count == 2, "GFXAlloc after the reload");
  FreeLibrary(lib);
  check(live_count == 0, "the second FreeLibrary left blocks allocated");

  if (failures == 0) printf("win unload host: ok\n");
  return failures != 0;
}
