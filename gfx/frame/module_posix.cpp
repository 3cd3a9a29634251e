// SPDX-License-Identifier: MIT
// Load and unload on ELF systems, and the system allocator behind the block
// registry. Nothing needs constructing at load (the registry is constant-
// initialised); the destructor below runs when the library is unloaded
// (dlclose) or the process ends. These systems send a library no thread
// notifications, so there are none to switch off.
#include <sched.h>

#include <cstdlib>

#include "gfx/frame/registry.h"

namespace gfx::frame {

void* system_allocate(size_t count, size_t size) { return std::calloc(count, size); }
void system_release(void* block) { std::free(block); }
void system_yield() { sched_yield(); }

namespace {
struct Unload {
  constexpr Unload() = default;
  Unload(const Unload&) = delete;
  Unload& operator=(const Unload&) = delete;
  ~Unload() { release_all_blocks(); }
} unload;
}  // namespace

}  // namespace gfx::frame
