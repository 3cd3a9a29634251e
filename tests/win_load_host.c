/* SPDX-License-Identifier: MIT */
/* A Windows host that loads gfx.dll by name, finds every listed export with
   GetProcAddress, draws through one of them and lets the DLL go again.
   Usage: win_load_host gfx.dll EXPORTS-FILE */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

typedef void(__cdecl* fill_fn)(uint32_t*, uint32_t, int32_t);

int main(int argc, char** argv) {
  HMODULE lib;
  FILE* list;
  char name[128];
  int missing = 0, found = 0, drew;
  uint32_t px[3] = {0, 0, 0};
  FARPROC sym;
  fill_fn fill = NULL;

  if (argc != 3) return 2;
  if (GetModuleHandleA(argv[1]) != NULL) {
    fprintf(stderr, "%s is loaded before the host asks for it\n", argv[1]);
    return 1;
  }
  lib = LoadLibraryA(argv[1]);
  if (lib == NULL) {
    fprintf(stderr, "LoadLibraryA(%s) failed: %lu\n", argv[1], (unsigned long)GetLastError());
    return 1;
  }
  list = fopen(argv[2], "r");
  if (list == NULL) return 2;
  while (fscanf(list, "%127s", name) == 1) {
    if (GetProcAddress(lib, name) != NULL) {
      found++;
    } else {
      fprintf(stderr, "missing export %s\n", name);
      missing++;
    }
  }
  fclose(list);

  sym = GetProcAddress(lib, "GFXFill");
  if (sym != NULL) memcpy(&fill, &sym, sizeof fill);
  if (fill != NULL) fill(px, 0xABCDEF01u, 2);
  drew = px[0] == 0xABCDEF01u && px[1] == 0xABCDEF01u && px[2] == 0;
  if (!drew) fprintf(stderr, "GFXFill through GetProcAddress did not draw\n");
  if (!FreeLibrary(lib) || GetModuleHandleA(argv[1]) != NULL) {
    fprintf(stderr, "FreeLibrary did not unload %s\n", argv[1]);
    return 1;
  }
  printf("win load host: %d exports found\n", found);
  return missing || !drew || found == 0;
}
