/* SPDX-License-Identifier: MIT */
/* Loads the library by path, leaves a block allocated, unloads it, checks
   that it really went, loads it again and finds the registry empty; as many
   times over as asked (once by default), so that a leak at each unload adds
   up under a memory checker.
   Usage: unload_host PATH [TIMES] */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef void* (*alloc_fn)(int32_t);
typedef int32_t (*free_fn)(void*);

static void* must(void* lib, const char* name) {
  void* p = dlsym(lib, name);
  if (!p) fprintf(stderr, "missing %s\n", name);
  return p;
}

static int load_and_unload(const char* path) {
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  alloc_fn alloc;
  free_fn release;
  void* sym = must(lib, "GFXAlloc");
  memcpy(&alloc, &sym, sizeof alloc);
  sym = must(lib, "GFXFree");
  memcpy(&release, &sym, sizeof release);
  if (!alloc || !release) return 1;
  void* kept = alloc(1000);
  void* other = alloc(10);
  if (!kept || !other) return 1;
  dlclose(lib);
  if (dlopen(path, RTLD_NOW | RTLD_NOLOAD)) {
    fprintf(stderr, "the library is still loaded after dlclose\n");
    return 1;
  }
  lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return 1;
  sym = must(lib, "GFXFree");
  memcpy(&release, &sym, sizeof release);
  if (!release) return 1;
  if (release(kept) != 0 || release(other) != 0) {
    fprintf(stderr, "the reloaded registry still knows the old blocks\n");
    return 1;
  }
  sym = must(lib, "GFXAlloc");
  memcpy(&alloc, &sym, sizeof alloc);
  if (!alloc || !alloc(64)) return 1; /* left for the unload to free */
  dlclose(lib);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  const long times = argc == 3 ? strtol(argv[2], NULL, 10) : 1;
  if (times < 1) return 2;
  for (long i = 0; i < times; ++i)
    if (load_and_unload(argv[1]) != 0) {
      fprintf(stderr, "unload host: failed in round %ld\n", i + 1);
      return 1;
    }
  printf("unload host: ok, %ld times\n", times);
  return 0;
}
