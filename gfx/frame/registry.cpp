// SPDX-License-Identifier: MIT
// Blocks handed out by GFXAlloc, newest first, so that GFXFree can find the
// system block behind an aligned address and everything still registered is
// freed when the library is unloaded.
//
// Each block takes two allocations, its record and itself. GFXFree finds the
// record through a hash of the aligned address rather than by walking the
// list, so its cost does not grow with the number of blocks outstanding: the
// records of a bucket are chained through a link in the record itself. A
// small registry uses buckets built into the registry and allocates nothing
// more; past that the bucket array doubles, taken from the same allocator as
// the blocks, and goes back to it when the last block is freed or the
// library is unloaded. A bucket array the allocator refuses only leaves the
// chains longer: no GFXAlloc fails for it.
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
  BlockNode* chain;  // the next record in the same bucket of the index
};

// Buckets built into the registry; the index grows past them at one block
// per bucket.
constexpr size_t kBuiltInBuckets = 256;

// The bucket of an aligned address among `count` (a power of two). Within
// each 16 KiB of address space, neighbouring addresses go to neighbouring
// buckets, so that blocks handed out one after the other (which the system
// tends to place one after the other) share cache lines of the index. Each
// 16 KiB starts at a bucket spread by a multiplication, so that blocks at
// any regular spacing still fill the buckets evenly.
inline size_t bucket_of(const void* address, size_t count) {
  const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(address) >> 4);
  const uint64_t start = ((key >> 10) * 0x9E3779B97F4A7C15ull) >> 32;
  return size_t(key + start) & (count - 1);
}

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
    size_t grownCount = 0;
    {
      const Hold hold(lock_);
      node->next = head_;
      if (head_ != nullptr) head_->prev = node;
      head_ = node;
      BlockNode*& bucket = buckets_[bucket_of(node->address, bucketCount_)];
      node->chain = bucket;
      bucket = node;
      ++entryCount_;
      if (size_t(entryCount_) > bucketCount_) grownCount = bucketCount_ * 2;
    }
    if (grownCount != 0) grow(grownCount);
    return node->address;
  }

  bool remove(const void* address) {
    BlockNode* node;
    BlockNode** emptied = nullptr;
    {
      const Hold hold(lock_);
      BlockNode** link = &buckets_[bucket_of(address, bucketCount_)];
      while (*link != nullptr && (*link)->address != address) link = &(*link)->chain;
      node = *link;
      if (node == nullptr) return false;  // exact addresses only
      *link = node->chain;
      (node->prev != nullptr ? node->prev->next : head_) = node->next;
      if (node->next != nullptr) node->next->prev = node->prev;
      if (--entryCount_ == 0) emptied = take_buckets();
    }
    allocator.release(node->block);
    allocator.release(node);
    if (emptied != nullptr) allocator.release(emptied);
    return true;
  }

  void release_all() {
    BlockNode* node;
    BlockNode** buckets;
    {
      const Hold hold(lock_);
      if (entryCount_ == 0) return;
      node = head_;
      head_ = nullptr;
      entryCount_ = 0;
      buckets = take_buckets();
    }
    while (node != nullptr) {
      BlockNode* next = node->next;
      allocator.release(node->block);
      allocator.release(node);
      node = next;
    }
    if (buckets != nullptr) allocator.release(buckets);
  }

 private:
  // Moves every record into a bucket array of `count` buckets, unless
  // another thread has grown the index meanwhile or the registry has
  // emptied. Allocates and releases outside the lock.
  void grow(size_t count) {
    auto* fresh = static_cast<BlockNode**>(allocator.allocate(count, sizeof(BlockNode*)));
    if (fresh == nullptr) return;  // longer chains, the same answers
    BlockNode** unused = fresh;
    {
      const Hold hold(lock_);
      if (count > bucketCount_ && entryCount_ != 0) {
        for (BlockNode* node = head_; node != nullptr; node = node->next) {
          BlockNode*& bucket = fresh[bucket_of(node->address, count)];
          node->chain = bucket;
          bucket = node;
        }
        unused = buckets_ == builtIn_ ? nullptr : buckets_;
        buckets_ = fresh;
        bucketCount_ = count;
      }
    }
    if (unused != nullptr) allocator.release(unused);
  }

  // With no record left: goes back to the built-in buckets (all empty now)
  // and returns the allocated bucket array to release, or null.
  BlockNode** take_buckets() {
    BlockNode** allocated = buckets_ == builtIn_ ? nullptr : buckets_;
    for (BlockNode*& bucket : builtIn_) bucket = nullptr;
    buckets_ = builtIn_;
    bucketCount_ = kBuiltInBuckets;
    return allocated;
  }

  SpinLock lock_;
  int32_t entryCount_ = 0;
  BlockNode* head_ = nullptr;
  size_t bucketCount_ = kBuiltInBuckets;  // a power of two
  BlockNode** buckets_ = builtIn_;
  BlockNode* builtIn_[kBuiltInBuckets] = {};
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
