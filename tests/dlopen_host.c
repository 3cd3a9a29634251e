/* SPDX-License-Identifier: MIT */
/* A host that loads the library by name, finds every listed export, and
   draws through one of them. Usage: dlopen_host SONAME EXPORTS-FILE */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  FILE* list = fopen(argv[2], "r");
  if (!list) return 2;
  char name[128];
  int missing = 0, found = 0;
  while (fscanf(list, "%127s", name) == 1) {
    if (dlsym(lib, name))
      found++;
    else {
      fprintf(stderr, "missing export %s\n", name);
      missing++;
    }
  }
  fclose(list);

  typedef void (*fill_fn)(uint32_t*, uint32_t, int32_t);
  fill_fn fill;
  void* sym = dlsym(lib, "GFXFill");
  memcpy(&fill, &sym, sizeof fill);
  uint32_t px[3] = {0, 0, 0};
  if (fill) fill(px, 0xABCDEF01u, 2);
  int drew = px[0] == 0xABCDEF01u && px[1] == 0xABCDEF01u && px[2] == 0;
  if (!drew) fprintf(stderr, "GFXFill through dlsym did not draw\n");
  if (dlclose(lib) != 0) {
    fprintf(stderr, "dlclose: %s\n", dlerror());
    return 1;
  }
  printf("dlopen host: %d exports found\n", found);
  return missing || !drew || found == 0;
}
