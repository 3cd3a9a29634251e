// SPDX-License-Identifier: MIT
// The aligned block registry, through a counting allocator that a test can
// make refuse.
#include "gfx/frame/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <vector>

#include "gfx/gfx.h"

namespace {

struct Counting {
  static inline long live = 0, calls = 0, refuseFrom = -1;  // refuse the calls from this one on
  // Refuse arrays of several words: what the index of a large registry asks
  // for, never a record (one of a kind) or a block (bytes).
  static inline bool refuseArrays = false;
  static void* allocate(size_t n, size_t size) {
    const long call = calls++;
    if (refuseFrom >= 0 && call >= refuseFrom) return nullptr;
    if (refuseArrays && n > 1 && size > 1) return nullptr;
    void* p = std::calloc(n, size);
    if (p != nullptr) ++live;
    return p;
  }
  static void release(void* p) {
    if (p != nullptr) --live;
    std::free(p);
  }
};

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    Counting::live = Counting::calls = 0;
    Counting::refuseFrom = -1;
    Counting::refuseArrays = false;
    old_ = gfx::frame::set_block_allocator({Counting::allocate, Counting::release});
  }
  void TearDown() override {
    EXPECT_EQ(Counting::live, 0) << "blocks or records left behind";
    gfx::frame::set_block_allocator(old_);
  }
  gfx::frame::BlockAllocator old_{};
};

bool aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

TEST_F(Registry, BlocksAreAlignedAndZeroFilled) {
  for (int32_t size : {100, 0, 1, 15, 16, 4097}) {
    auto* p = static_cast<unsigned char*>(GFXAlloc(size));
    ASSERT_NE(p, nullptr) << size;
    EXPECT_TRUE(aligned(p)) << size;
    for (int32_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0) << size;
    std::memset(p, 0xAB, size_t(size));  // all of it is the caller's to use
    EXPECT_EQ(GFXFree(p), 1) << size;
  }
}

TEST_F(Registry, FreeFindsAnyEntryByItsExactAddress) {
  // Newest, oldest and middle, and every order of freeing three blocks.
  const int orders[][3] = {{2, 1, 0}, {0, 1, 2}, {1, 0, 2}, {1, 2, 0}, {0, 2, 1}, {2, 0, 1}};
  for (const auto& order : orders) {
    void* b[3] = {GFXAlloc(10), GFXAlloc(20), GFXAlloc(30)};
    for (int i : order) {
      EXPECT_EQ(GFXFree(static_cast<char*>(b[i]) + 16), 0) << "an address inside a block";
      EXPECT_EQ(GFXFree(b[i]), 1);
      EXPECT_EQ(GFXFree(b[i]), 0) << "a second free";
    }
  }
  int on_stack = 0;
  EXPECT_EQ(GFXFree(&on_stack), 0);
  EXPECT_EQ(GFXFree(nullptr), 0);
}

TEST_F(Registry, InteriorAddressLeavesTheBlockRegistered) {
  void* a = GFXAlloc(100);
  EXPECT_EQ(GFXFree(static_cast<char*>(a) + 16), 0);
  EXPECT_EQ(GFXFree(static_cast<char*>(a) + 1), 0);
  EXPECT_EQ(GFXFree(a), 1);
}

TEST_F(Registry, RefusedMemoryGivesZero) {
  for (long refuse : {0L, 1L}) {  // the entry record, then the block itself
    Counting::calls = 0;
    Counting::refuseFrom = refuse;
    EXPECT_EQ(GFXAlloc(64), nullptr) << "refusing call " << refuse;
  }
  Counting::refuseFrom = -1;
  Counting::calls = 0;
  // A request larger than the system can supply is refused like any other.
  EXPECT_EQ(GFXAlloc(-1), nullptr);
  EXPECT_EQ(GFXAlloc(INT32_MIN), nullptr);
  EXPECT_EQ(Counting::calls, 0) << "a negative size asks the system for nothing";
}

// Enough blocks for the index to outgrow its built-in buckets several times.
constexpr int kMany = 5000;

std::vector<void*> take_many(int n) {
  std::vector<void*> blocks;
  std::set<void*> distinct;
  for (int i = 0; i < n; ++i) {
    void* p = GFXAlloc(32 + i % 7 * 24);  // p + 16 lies inside the block
    EXPECT_NE(p, nullptr) << i;
    EXPECT_TRUE(aligned(p)) << i;
    EXPECT_TRUE(distinct.insert(p).second) << "handed out twice: block " << i;
    blocks.push_back(p);
  }
  return blocks;
}

// Gives every block back in `order`, refusing interior addresses, second
// frees and the blocks already given back on the way.
void give_back(const std::vector<void*>& blocks, const std::vector<size_t>& order) {
  for (size_t n = 0; n < order.size(); ++n) {
    auto* p = static_cast<char*>(blocks[order[n]]);
    ASSERT_EQ(GFXFree(p + 16), 0) << "inside block " << order[n];
    ASSERT_EQ(GFXFree(p), 1) << "block " << order[n];
    ASSERT_EQ(GFXFree(p), 0) << "block " << order[n] << " a second time";
    if (n > 0) {
      ASSERT_EQ(GFXFree(blocks[order[n / 2]]), 0) << "freed earlier";
    }
  }
}

std::vector<size_t> order_of(const char* kind, size_t n) {
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  if (std::strcmp(kind, "newest first") == 0) std::reverse(order.begin(), order.end());
  if (std::strcmp(kind, "random") == 0) std::shuffle(order.begin(), order.end(), std::mt19937(7));
  if (std::strcmp(kind, "halves interleaved") == 0) {
    for (size_t i = 0; i < n; ++i) order[i] = i % 2 == 0 ? i / 2 : n / 2 + i / 2;
  }
  return order;
}

TEST_F(Registry, ManyBlocksAreFoundInAnyOrder) {
  // Leaves nothing with the system once the last block is back (TearDown).
  for (const char* kind : {"oldest first", "newest first", "random", "halves interleaved"}) {
    SCOPED_TRACE(kind);
    const auto blocks = take_many(kMany);
    give_back(blocks, order_of(kind, blocks.size()));
    EXPECT_EQ(GFXFree(blocks[0]), 0);
  }
}

TEST_F(Registry, FreeingWhileTakingKeepsEveryBlockFindable) {
  // Take and give back at once, so that the index grows with blocks that
  // have come and gone, and addresses come back for new blocks.
  std::mt19937 rng(3);
  std::vector<void*> held;
  for (int i = 0; i < 4 * kMany; ++i) {
    if (!held.empty() && rng() % 3 == 0) {
      const size_t k = rng() % held.size();
      ASSERT_EQ(GFXFree(held[k]), 1) << i;
      ASSERT_EQ(GFXFree(held[k]), 0) << i;
      held[k] = held.back();
      held.pop_back();
    } else {
      held.push_back(GFXAlloc(int32_t(rng() % 200)));
      ASSERT_NE(held.back(), nullptr);
    }
  }
  for (void* p : held) ASSERT_EQ(GFXFree(p), 1);
}

TEST_F(Registry, RefusedIndexMemoryRefusesNoBlock) {
  Counting::refuseArrays = true;
  const auto blocks = take_many(kMany);
  EXPECT_EQ(Counting::live, 2L * kMany) << "a record and a block each, nothing more";
  give_back(blocks, order_of("random", blocks.size()));
}

TEST_F(Registry, UnloadFreesBlocksAndIndex) {
  for (int round = 0; round < 2; ++round) {
    const auto blocks = take_many(kMany);
    gfx::frame::release_all_blocks();
    EXPECT_EQ(Counting::live, 0) << "round " << round;
    EXPECT_EQ(GFXFree(blocks[0]), 0);
    EXPECT_EQ(GFXFree(blocks[kMany - 1]), 0);
    void* p = GFXAlloc(8);
    EXPECT_EQ(GFXFree(p), 1);
  }
}

}  // namespace
