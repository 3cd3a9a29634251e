// Blocks handed out by GFXAlloc, newest first, so that GFXFree can find the
// system block behind an aligned address and everything still registered is
// freed when the library is unloaded.
#include "gfx/frame/registry.h"

#include <cstdint>

#include "gfx/frame/checked.h"
#include "gfx/gfx.h"

namespace gfx::frame {
namespace {

struct BlockNode {
  void* block;    // as the system returned it
  void* address;  // block + 15, rounded down to a multiple of 16
  BlockNode* next;
  BlockNode* prev;
};

BlockAllocator allocator{system_allocate, system_release};

// Constant-initialised, so it is empty before any code of the library runs.
// The platform's unload hook releases what is left (release_all_blocks).
class BlockRegistry {
 public:
  constexpr BlockRegistry() = default;
  BlockRegistry(const BlockRegistry&) = delete;
  BlockRegistry& operator=(const BlockRegistry&) = delete;

  void* add(int32_t size) {
    if (size < 0) return nullptr;  // no request of that kind gives usable bytes
    auto* node = static_cast<BlockNode*>(allocator.allocate(1, sizeof(BlockNode)));
    if (node == nullptr) return nullptr;
    void* block = allocator.allocate(size_t(uint32_t(size)) + 15, 1);
    if (block == nullptr) {
      allocator.release(node);
      return nullptr;
    }
    node->block = block;
    node->address =
        reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t{15});
    node->prev = nullptr;
    node->next = head_;
    if (head_ != nullptr) head_->prev = node;
    head_ = node;
    ++entryCount_;
    return node->address;
  }

  bool remove(const void* address) {
    BlockNode* node = head_;
    while (node != nullptr && node->address != address) node = node->next;
    if (node == nullptr) return false;  // exact addresses only
    allocator.release(node->block);
    (node->prev != nullptr ? node->prev->next : head_) = node->next;
    if (node->next != nullptr) node->next->prev = node->prev;
    allocator.release(node);
    --entryCount_;
    return true;
  }

  void release_all() {
    if (entryCount_ == 0) return;
    for (BlockNode* node = head_; node != nullptr;) {
      BlockNode* next = node->next;
      allocator.release(node->block);
      allocator.release(node);
      node = next;
    }
    head_ = nullptr;
    entryCount_ = 0;
  }

 private:
  int32_t entryCount_ = 0;
  BlockNode* head_ = nullptr;
};

BlockRegistry registry;

}  // namespace

void release_all_blocks() { registry.release_all(); }

BlockAllocator set_block_allocator(BlockAllocator replacement) {
  const BlockAllocator old = allocator;
  allocator = replacement;
  return old;
}

}  // namespace gfx::frame

extern "C" {

GFX_API void* GFXAlloc(int32_t size) { return gfx::frame::registry.add(size); }

GFX_API int32_t GFXFree(void* address) {
  const bool found = gfx::frame::registry.remove(address);
  GFX_CHECK(registered("GFXFree", address, found));
  return found ? 1 : 0;
}

}  // extern "C"
