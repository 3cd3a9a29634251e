// The aligned block registry and the seam behind its allocator.
#pragma once

#include <cstddef>

namespace gfx::frame {

// Fixed, zero-filled memory and its release; calloc and free by default.
struct BlockAllocator {
  void* (*allocate)(size_t count, size_t size);
  void (*release)(void* block);
};

// For tests: replaces the allocator and returns the one it replaces.
BlockAllocator set_block_allocator(BlockAllocator allocator);

}  // namespace gfx::frame
