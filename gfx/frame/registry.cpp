// Blocks handed out by GFXAlloc, newest first, so that GFXFree can find the
// system block behind an aligned address and everything still registered is
// freed when the library is unloaded.
//
// Hosts may take and give back blocks from several threads at once. That is
// rare next to pixel work, so one small spin lock guards the list; the system
// allocator is called outside it, and the lock is held only to link or unlink
// a record. It needs nothing from a thread library.
#include "gfx/frame/registry.h"

#include <atomic>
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

class SpinLock {
 public:
  constexpr SpinLock() = default;
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void lock() {
    while (held_.test_and_set(std::memory_order_acquire)) {
      // Wait with plain reads, and give the processor up now and then in
      // case the holder is waiting for it.
      for (int spins = 0; held_.test(std::memory_order_relaxed); ++spins)
        if (spins % 64 == 63) system_yield();
    }
  }
  void unlock() { held_.clear(std::memory_order_release); }

 private:
  std::atomic_flag held_;  // clear at construction
};

class Hold {
 public:
  explicit Hold(SpinLock& lock) : lock_(lock) { lock_.lock(); }
  ~Hold() { lock_.unlock(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  SpinLock& lock_;
};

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
        static_cast<unsigned char*>(block) + (16 - reinterpret_cast<uintptr_t>(block) % 16) % 16;
    node->prev = nullptr;
    {
      const Hold hold(lock_);
      node->next = head_;
      if (head_ != nullptr) head_->prev = node;
      head_ = node;
      ++entryCount_;
    }
    return node->address;
  }

  bool remove(const void* address) {
    BlockNode* node;
    {
      const Hold hold(lock_);
      node = head_;
      while (node != nullptr && node->address != address) node = node->next;
      if (node == nullptr) return false;  // exact addresses only
      (node->prev != nullptr ? node->prev->next : head_) = node->next;
      if (node->next != nullptr) node->next->prev = node->prev;
      --entryCount_;
    }
    allocator.release(node->block);
    allocator.release(node);
    return true;
  }

  void release_all() {
    BlockNode* node;
    {
      const Hold hold(lock_);
      if (entryCount_ == 0) return;
      node = head_;
      head_ = nullptr;
      entryCount_ = 0;
    }
    while (node != nullptr) {
      BlockNode* next = node->next;
      allocator.release(node->block);
      allocator.release(node);
      node = next;
    }
  }

 private:
  SpinLock lock_;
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
