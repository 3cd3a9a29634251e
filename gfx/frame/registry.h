/* SPDX-License-Identifier: MIT */
// The aligned block registry and the seam behind its allocator.
#pragma once

#include <cstddef>

namespace gfx::frame {

// Fixed, zero-filled memory and its release; the system's by default.
struct BlockAllocator {
  void* (*allocate)(size_t count, size_t size);
  void (*release)(void* block);
};

// The system allocator, from the platform's module file: GlobalAlloc and
// GlobalFree on Windows, calloc and free elsewhere.
void* system_allocate(size_t count, size_t size);
void system_release(void* block);
// Lets another thread run: Sleep(0) on Windows, sched_yield elsewhere.
void system_yield();

// Frees every block still registered; the platform's unload hook calls it.
void release_all_blocks();

// For tests: replaces the allocator and returns the one it replaces.
BlockAllocator set_block_allocator(BlockAllocator allocator);

}  // namespace gfx::frame
