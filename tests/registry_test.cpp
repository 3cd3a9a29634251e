// The aligned block registry, through a counting allocator that a test can
// make refuse.
#include "gfx/frame/registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gfx/gfx.h"

namespace {

struct Counting {
  static inline long live = 0, calls = 0, refuseFrom = -1;  // refuse the calls from this one on
  static void* allocate(size_t n, size_t size) {
    const long call = calls++;
    if (refuseFrom >= 0 && call >= refuseFrom) return nullptr;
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

}  // namespace
