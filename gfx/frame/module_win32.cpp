// SPDX-License-Identifier: MIT
// Load and unload of gfx.dll, and the system allocator behind the block
// registry: fixed, zero-filled global memory.
//
// DllMain runs under the loader lock, so it does no more than the minimum:
// at attach it switches off thread notifications (the library keeps no
// per-thread state), at detach it frees the blocks still registered. When
// the whole process is ending (reserved is not null) other threads are gone
// and may have held the heap's lock; the system takes the memory back with
// the process, so nothing is freed then.
#include <windows.h>

#include "gfx/frame/registry.h"

namespace gfx::frame {

void* system_allocate(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  return GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, count * size);
}

void system_release(void* block) { GlobalFree(block); }
// Sleep(0) rather than SwitchToThread, which Windows 95, 98 and ME lack:
// the DLL's imports are all there from Windows 95 (with msvcrt.dll) on.
void system_yield() { Sleep(0); }

#ifdef GFX_CHECKED
// Walks the regions of the range: each must be committed and readable.
bool system_mapped(const void* at, size_t bytes) {
  const char* p = static_cast<const char*>(at);
  const char* const end = p + bytes;
  while (p < end) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(p, &region, sizeof region) == 0) return false;
    const DWORD unreadable = PAGE_NOACCESS | PAGE_GUARD;
    if (region.State != MEM_COMMIT || (region.Protect & unreadable) != 0) return false;
    p = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
  }
  return true;
}
#endif

}  // namespace gfx::frame

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    gfx::frame::release_all_blocks();
  }
  return TRUE;
}
