// SPDX-License-Identifier: MIT
// Load and unload on ELF systems, and the system allocator behind the block
// registry. Nothing needs constructing at load (the registry is constant-
// initialised); the destructor below runs when the library is unloaded
// (dlclose) or the process ends. These systems send a library no thread
// notifications, so there are none to switch off.
#include <sched.h>
#ifdef GFX_CHECKED
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#endif

#include <cstdlib>

#include "gfx/frame/registry.h"

namespace gfx::frame {

void* system_allocate(size_t count, size_t size) { return std::calloc(count, size); }
void system_release(void* block) { std::free(block); }
void system_yield() { sched_yield(); }

#ifdef GFX_CHECKED
// msync checks the whole range against the process's mappings in one call,
// and with MS_ASYNC writes nothing back.
bool system_mapped(const void* at, size_t bytes) {
  if (bytes == 0) return true;
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(at) & ~(page - 1);
  const size_t length = size_t(reinterpret_cast<uintptr_t>(at) - first) + bytes;
  return msync(reinterpret_cast<void*>(first), length, MS_ASYNC) == 0 || errno != ENOMEM;
}
#endif

namespace {
struct Unload {
  constexpr Unload() = default;
  Unload(const Unload&) = delete;
  Unload& operator=(const Unload&) = delete;
  ~Unload() { release_all_blocks(); }
} unload;
}  // namespace

}  // namespace gfx::frame
