// SPDX-License-Identifier: MIT
// The aligned block allocator against aligned_alloc with a clear of the
// block (what GFXAlloc's zero fill costs elsewhere). Alloc: each iteration
// takes 64 blocks of the given size and gives them back, newest first.
// FreeOldest: the argument is the number of 64-byte blocks held at once,
// given back oldest first, where a search from the newest costs most.
// Churn: the argument is the number of 64-byte blocks outstanding; each item
// gives the oldest back and takes a new one, so the number stays the same.
#include <gfx/gfx.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench.h"

namespace {
constexpr int kBlocks = 64;
void block_sizes(benchmark::internal::Benchmark* b) { b->Arg(64)->Arg(4096)->Arg(1 << 16); }
}  // namespace

static void Alloc_gfx(benchmark::State& state) {
  void* blocks[kBlocks];
  const int32_t size = int32_t(state.range(0));
  for (auto _ : state) {
    for (auto& b : blocks) b = GFXAlloc(size);
    for (int i = kBlocks - 1; i >= 0; --i) GFXFree(blocks[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBlocks);
}
BENCHMARK(Alloc_gfx)->Apply(block_sizes);

static void Alloc_aligned(benchmark::State& state) {
  void* blocks[kBlocks];
  const size_t size = size_t(state.range(0));
  for (auto _ : state) {
    for (auto& b : blocks) {
      b = std::aligned_alloc(16, (size + 15) & ~size_t{15});
      std::memset(b, 0, size);
    }
    for (int i = kBlocks - 1; i >= 0; --i) std::free(blocks[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBlocks);
}
BENCHMARK(Alloc_aligned)->Apply(block_sizes);

static void FreeOldest_gfx(benchmark::State& state) {
  std::vector<void*> blocks(size_t(state.range(0)));
  for (auto _ : state) {
    for (auto& b : blocks) b = GFXAlloc(64);
    for (void* b : blocks) GFXFree(b);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(FreeOldest_gfx)->Arg(64)->Arg(1024)->Arg(8192);

static void FreeOldest_aligned(benchmark::State& state) {
  std::vector<void*> blocks(size_t(state.range(0)));
  for (auto _ : state) {
    for (auto& b : blocks) {
      b = std::aligned_alloc(16, 64);
      std::memset(b, 0, 64);
    }
    for (void* b : blocks) std::free(b);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(FreeOldest_aligned)->Arg(64)->Arg(1024)->Arg(8192);

namespace {
void outstanding(benchmark::internal::Benchmark* b) { b->Arg(10)->Arg(1000)->Arg(100000); }

// Keeps `state.range(0)` blocks from `take` outstanding, as a ring, oldest
// first; each item gives the oldest back and puts a new one in its place.
template <class Take, class Give>
void churn(benchmark::State& state, Take take, Give give) {
  std::vector<void*> ring(size_t(state.range(0)));
  for (auto& b : ring) b = take();
  size_t oldest = 0;
  for (auto _ : state) {
    give(ring[oldest]);
    ring[oldest] = take();
    if (++oldest == ring.size()) oldest = 0;
  }
  for (void* b : ring) give(b);
  state.SetItemsProcessed(int64_t(state.iterations()));
}
}  // namespace

static void Churn_gfx(benchmark::State& state) {
  churn(
      state, [] { return GFXAlloc(64); }, [](void* b) { GFXFree(b); });
}
BENCHMARK(Churn_gfx)->Apply(outstanding);

static void Churn_aligned(benchmark::State& state) {
  churn(
      state,
      [] {
        void* b = std::aligned_alloc(16, 64);
        std::memset(b, 0, 64);
        return b;
      },
      [](void* b) { std::free(b); });
}
BENCHMARK(Churn_aligned)->Apply(outstanding);
