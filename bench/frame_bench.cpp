// The aligned block allocator against aligned_alloc with a clear of the
// block (what GFXAlloc's zero fill costs elsewhere). Each iteration takes 64
// blocks of the given size and gives them back, newest first.
#include <gfx/gfx.h>

#include <cstdlib>
#include <cstring>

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
