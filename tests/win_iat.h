/* SPDX-License-Identifier: MIT */
/* For Windows tests: replaces one function that a loaded module imports, in
   the module's import address table. It is how a test stands in for a
   system function the library calls (the C runtime's rand, the global
   allocator), as symbol interposition does on ELF systems. Valid C and C++. */
#ifndef GFXTEST_WIN_IAT_H
#define GFXTEST_WIN_IAT_H

#include <string.h>
#include <windows.h>

/* Returns the function replaced, or NULL when `module` does not import
   `function` from `dll` (compared without case). */
static inline void* gfxtest_patch_import(HMODULE module, const char* dll, const char* function,
                                         void* replacement) {
  BYTE* base = (BYTE*)module;
  const IMAGE_NT_HEADERS* nt =
      (const IMAGE_NT_HEADERS*)(base + ((IMAGE_DOS_HEADER*)base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY* dir = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  const IMAGE_IMPORT_DESCRIPTOR* d;
  if (dir->VirtualAddress == 0) return NULL;
  for (d = (const IMAGE_IMPORT_DESCRIPTOR*)(base + dir->VirtualAddress); d->Name != 0; ++d) {
    const IMAGE_THUNK_DATA* names;
    IMAGE_THUNK_DATA* slots;
    if (_stricmp((const char*)(base + d->Name), dll) != 0) continue;
    names = (const IMAGE_THUNK_DATA*)(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk
                                                                    : d->FirstThunk));
    slots = (IMAGE_THUNK_DATA*)(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      const IMAGE_IMPORT_BY_NAME* entry;
      DWORD protection;
      void* was;
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      entry = (const IMAGE_IMPORT_BY_NAME*)(base + names->u1.AddressOfData);
      if (strcmp((const char*)entry->Name, function) != 0) continue;
      was = (void*)slots->u1.Function;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
      slots->u1.Function = (ULONG_PTR)replacement;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return was;
    }
  }
  return NULL;
}

#endif
