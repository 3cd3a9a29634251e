// SPDX-License-Identifier: MIT
// The aligned block registry: runs of GFXAlloc and GFXFree with any size and
// any address, against a list of the blocks handed out. The system
// allocator is replaced by one that counts the blocks it holds and refuses
// when the input says so, so a refusal, a leak or a double release shows.
#include <map>

#include "gfx/frame/registry.h"
#include "harness.h"

namespace {

using namespace fuzz;

// Hands out blocks `shift` bytes past a 16-byte boundary, 0 or 8: the system
// promises 8-byte alignment only (GlobalAlloc on 32-bit Windows). Nothing
// before or after a block is readable.
struct Counting {
  static inline long live = 0, calls = 0;
  static inline long grant = -1;  // calls granted before the rest are refused; -1: all
  static inline size_t shift = 0;
  static inline std::map<void*, void*> bases;  // block -> what calloc gave
  static void* allocate(size_t n, size_t size) {
    if (grant >= 0 && calls >= grant) return ++calls, nullptr;
    ++calls;
    // Nothing larger than a few megabytes is asked of the system here.
    if (size != 0 && n > (size_t{8} << 20) / size) return nullptr;
    auto* base = static_cast<unsigned char*>(std::calloc(n * size + shift, 1));
    if (base == nullptr) return nullptr;
#ifdef GFXFUZZ_ASAN
    ASAN_POISON_MEMORY_REGION(base, shift);
#endif
    ++live;
    bases[base + shift] = base;
    return base + shift;
  }
  static void release(void* p) {
    if (p == nullptr) return;
    const auto it = bases.find(p);
    expect(it != bases.end(), "released what the system did not hand out");
    std::free(it->second);  // the sanitizer takes back poisoned bytes too
    bases.erase(it);
    --live;
  }
};

struct Block {
  unsigned char* address;
  int32_t size;
};

int32_t size_of(Input& in) {
  switch (in.u8() % 8) {
    case 0: return int32_t(in.u32());  // negative and huge included
    case 1: return in.in(0, 1 << 16);
    default: return in.in(0, 300);
  }
}

void alloc(Input& in, std::vector<Block>& live) {
  ctx.start("GFXAlloc");
  const Paths p = set_switches(in);
  const int32_t size = size_of(in);
  const bool refusing = in.u8() < 16;
  Counting::calls = 0;
  const long granted = refusing ? in.in(0, 2) : -1;
  Counting::grant = granted;
  Counting::shift = in.flag() ? 8 : 0;
  ctx.add("size", size);
  ctx.add("granted", granted);
  ctx.add("shift", long(Counting::shift));
  const long before = Counting::live;
  void* block = nullptr;
  const Mmx got = probe([&] { block = GFXAlloc(size); });
  const long calls = Counting::calls;
  Counting::grant = -1;
  expect_mmx_through_allocator(got, Mmx::Kept);
  if (size < 0) {
    expect(block == nullptr, "a block for a negative size");
    expect(calls == 0, "a negative size asked the system for memory");
  }
  if (refusing && calls > granted) expect(block == nullptr, "a block the system refused");
  if (block == nullptr) {
    expect(refusing || size < 0 || size > (1 << 20), "no block for a size the system has");
    expect(Counting::live == before, "a refused block left memory behind");
    expect_after(p);
    return;
  }
  expect(reinterpret_cast<uintptr_t>(block) % 16 == 0, "block not aligned to 16 bytes");
  auto* bytes = static_cast<unsigned char*>(block);
  for (const Block& b : live)
    expect(bytes + size <= b.address || b.address + b.size <= bytes, "blocks overlap");
  for (int32_t i = 0; i < size; ++i) expect(bytes[i] == 0, "block not zero-filled");
  std::memset(bytes, 0xAB, size_t(size));  // all of it is the caller's
  live.push_back({bytes, size});
  expect_after(p);
}

void free_one(Input& in, std::vector<Block>& live, std::vector<void*>& freed) {
  ctx.start("GFXFree");
  const Paths p = set_switches(in);
  unsigned char stackByte = 0;
  // A live block, one already freed, an address inside a block, or none.
  const uint8_t kind = in.u8() % 5;
  void* address = nullptr;
  size_t which = 0;
  if (!live.empty()) which = in.u8() % live.size();
  switch (kind) {
    case 0:
    case 1:
      if (!live.empty()) address = live[which].address;
      break;
    case 2:
      if (!freed.empty()) address = freed[in.u8() % freed.size()];
      break;
    case 3:
      if (!live.empty()) address = live[which].address + in.in(1, 64);
      break;
    default: address = in.flag() ? &stackByte : nullptr; break;
  }
  const bool isLive =
      std::any_of(live.begin(), live.end(), [&](const Block& b) { return b.address == address; });
  ctx.add("kind", kind);
  ctx.add("live", isLive);
  int32_t result = -1;
  const Mmx got = probe([&] { result = GFXFree(address); });
  expect_mmx_through_allocator(got, Mmx::Kept);
  expect(result == (isLive ? 1 : 0), isLive ? "a live block not freed" : "freed what was not live");
  if (isLive) {
    live.erase(std::find_if(live.begin(), live.end(),
                            [&](const Block& b) { return b.address == address; }));
    freed.push_back(address);
    if (freed.size() > 64) freed.erase(freed.begin());
  }
  expect_after(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const gfx::frame::BlockAllocator counting{Counting::allocate, Counting::release};
  gfx::frame::set_block_allocator(counting);
  Input in(data, size);
  std::vector<Block> live;
  std::vector<void*> freed;  // addresses given back, which may be handed out again
  for (int i = 0; i < 4 * kCallsPerInput && !in.empty(); ++i) {
    if (in.u8() % 3 == 0)
      free_one(in, live, freed);
    else
      alloc(in, live);
  }
  // Whatever is left goes back, and nothing stays with the system.
  ctx.start("GFXFree of every block left");
  for (const Block& b : live) expect(GFXFree(b.address) == 1, "a live block not freed");
  expect(Counting::live == 0, "blocks or records left with the system");
  return 0;
}
