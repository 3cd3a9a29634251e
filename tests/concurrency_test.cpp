// SPDX-License-Identifier: MIT
// Several threads inside the library at once. Each draws with every family
// into buffers of its own and must get what it gets alone, while another
// thread keeps setting the switches to the values they hold; and blocks
// taken and given back from several threads at once are neither lost nor
// handed out twice. Under ThreadSanitizer a race report fails the test too.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "model.h"
#include "scripted_rand.h"
#include "support.h"

namespace gfxtest {
namespace {

constexpr int32_t kW = 45, kH = 21, kN = kW * kH;
constexpr int kThreads = 4;

// Threads that start their work together, so that it overlaps.
class StartLine {
 public:
  explicit StartLine(int runners) : waiting_(runners) {}
  void wait() {
    waiting_.fetch_sub(1);
    while (waiting_.load() > 0) std::this_thread::yield();
  }

 private:
  std::atomic<int> waiting_;
};

using Bytes = std::vector<uint8_t>;

struct Scene {
  Pixels pixels;  // every buffer the pass wrote, one after the other
  Bytes packed;
  // The noise differs from run to run (the threads share one generator),
  // so it is checked against the model with the values this thread drew.
  bool noiseMatches = false;
};

GFXFont test_font(const Pixels& bits) {
  static const GFXGlyph glyphs[] = {{0, 5}, {5, 6}, {11, 4}, {15, 8}, {23, 9}};
  return {bits.data(), 40, 7, glyphs, "abcde", 1};
}

// One pass over every family on buffers made from `seed`.
Scene draw_scene(uint32_t seed, bool mmx) {
  Rng rng(seed);
  Pixels a = rng.pixels(kN), b = rng.pixels(kN), img = rng.pixels(kN), work(kN), blurred(kN);
  const uint32_t c = rng.pixel(), f = rng.pixel();
  uint32_t* d = img.data();

  GFXFill(d, c, 17);
  GFXAddValue(d + kW, a.data() + kW, c, kW - 3, kW, 3);
  GFXAddsValue(d, d, c, rng.pixel(), kW, kW, kH / 2);
  GFXSubValue(d + 5, b.data() + 5, c, 20, kW, 4);
  for (int32_t mode : {GFXMODE_FILL, GFXMODE_ADD, GFXMODE_SUB}) GFXPset(d + 7 + mode, c, mode);

  GFXAddBMP(d, a.data(), kN);
  GFXSubBMP(d, b.data(), kN - 1);
  GFXXSubBMP(d, a.data(), kN - 3);
  GFXAddBMPScaling(d, b.data(), f, kN);
  GFXBlacken(work.data(), a.data(), f, kN);
  GFXWhiten(d + 1, d + 1, f, kN / 2);
  Pixels sparse = rng.pixels(kN);
  for (size_t i = 0; i < sparse.size(); i += 3) sparse[i] = 0;
  GFXOverlay(d, sparse.data(), kN);
  GFXBlendBMP(work.data(), d, b.data(), rng.pixel(), rng.pixel(), kN);

  GFXMonotone(d, 100, kN);
  GFXBlur(blurred.data(), d, kW, kH);

  Pixels copy(kN), rect(kN), displaced(kN);
  const Pixels table = rng.pixels(256);
  GFXSIMDBlit(copy.data(), blurred.data(), kN);
  GFXSIMDBlit2(rect.data() + 3, work.data() + 1, 20, 10, kW * 4, kW * 4);
  GFXSIMDBlitTable(work.data(), work.data(), table.data(), kN);
  std::vector<int32_t> offsets(kN);
  for (auto& o : offsets) o = rng.in(0, 4 * (kN - 1));  // byte offsets, any alignment
  GFXDisplace(displaced.data(), img.data(), offsets.data(), kW, kH, kW * 4);
  Bytes packed(size_t(kH * (kW / 4) * 12));
  GFXRGB24(packed.data(), img.data(), 0, kW, kH);

  const GFXSize target{kW, kH};
  const GFXSize maskSize{13, 9};
  const Pixels maskBits = rng.pixels(4), fontBits = rng.pixels(9);
  const GFXFont font = test_font(fontBits);
  const GFXPoint at[] = {{3, 4}, {-2, 15}, {38, 2}, {1, 12}};
  GFXPutMonoBMP(d, &target, maskBits.data(), &maskSize, &at[0], c);
  GFXAddMonoBMP(d, &target, maskBits.data(), &maskSize, &at[1], c);
  GFXSubMonoBMP(d, &target, maskBits.data(), &maskSize, &at[2], c);
  GFXPutMonoFontChr(d, &target, &font, 0, &at[3], c);
  GFXAddMonoFontChr(d, &target, &font, 1, &at[0], c);
  GFXSubMonoFontChr(d, &target, &font, 3, &at[2], c);
  for (int32_t type = 0; type < 3; ++type)
    GFXDrawString(d, &target, &font, "abxcde", &at[type], c, type);

  GFXSurface s{};
  s.pixels = d;
  s.width = kW;
  s.height = kH;
  s.color = c;
  s.color2 = rng.pixel();
  s.alpha = 100;
  s.pitch = kW * 4;
  const GFXRect rects[] = {{2, 1, 30, 12}, {10, 5, 44, 20}};
  for (int32_t mode : {GFXMODE_FILL, GFXMODE_ADD, GFXMODE_SUB, GFXMODE_ADDS}) {
    s.mode = mode;
    GFXFillRect(&s, &rects[mode % 2]);
    GFXDrawHorizontalLine(&s, &rects[(mode + 1) % 2]);
    GFXDrawVerticalLine(&s, &rects[mode % 2]);
  }
  const GFXPoint ends[] = {{2, 3}, {40, 17}, {5, 18}, {30, 2}};
  GFXDrawLine(&s, &ends[0], &ends[1]);
  GFXDrawAALine(&s, &ends[2], &ends[3]);
  GFXDrawLineBlend(&s, &ends[1], &ends[2]);

  Scene out;
  for (const Pixels* p : {&img, &work, &blurred, &copy, &rect, &displaced})
    out.pixels.insert(out.pixels.end(), p->begin(), p->end());
  out.pixels.push_back(GFXDecodeRGB(c));
  out.packed = std::move(packed);

  // Noise: source at 0, destination at kN, then the destination in place.
  Pixels mem = rng.pixels(2 * kN), want = mem;
  out.noiseMatches = true;
  for (bool subtract : {false, true}) {
    const DrawLog drawn;
    const int32_t from = subtract ? kN : 0;
    (subtract ? GFXSubNoise : GFXAddNoise)(mem.data() + kN, mem.data() + from, 40, kW, kH);
    model::noise(want, kN, from, subtract, 40, kW, kH, drawn.values(), mmx);
    out.noiseMatches = out.noiseMatches && same(mem, want);
  }
  {
    const DrawLog drawn;
    GFXAddSliceNoise(mem.data() + kN, 3, kW, kH);
    model::slice_noise(want, kN, 3, kW, kH, drawn.values());
    out.noiseMatches = out.noiseMatches && same(mem, want);
  }
  return out;
}

struct Paths {
  bool mmx, sse;
};

class Concurrency : public Switches, public ::testing::WithParamInterface<Paths> {};

TEST_P(Concurrency, EveryFamilyDrawsAsAloneWhileTheSwitchesAreSetAgain) {
  const Paths paths = GetParam();
  GFXTEST_SKIP_UNLESS_SSE(paths.sse);
  set_paths(paths.mmx, paths.sse, false);
  constexpr int kRounds = 10;
  std::vector<Scene> alone;
  for (int t = 0; t < kThreads; ++t) alone.push_back(draw_scene(uint32_t(100 + t), paths.mmx));

  StartLine start(kThreads + 1);
  std::atomic<int> drawing{kThreads};
  std::atomic<int> differences{0}, noiseDifferences{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.wait();
      for (int round = 0; round < kRounds; ++round) {
        const Scene got = draw_scene(uint32_t(100 + t), paths.mmx);
        if (got.pixels != alone[t].pixels || got.packed != alone[t].packed) ++differences;
        if (!got.noiseMatches) ++noiseDifferences;
      }
      --drawing;
    });
  // The values each switch already holds, over and over while the others draw.
  threads.emplace_back([&] {
    start.wait();
    while (drawing.load() > 0) {
      GFXEnableMMX(paths.mmx);
      GFXEnableSSE(paths.sse);
      GFXLockEMMS(0);
    }
  });
  for (auto& th : threads) th.join();
  EXPECT_EQ(differences.load(), 0) << "passes that differ from the same pass alone";
  EXPECT_EQ(noiseDifferences.load(), 0) << "noise that differs from the model";
  for (const Scene& s : alone) EXPECT_TRUE(s.noiseMatches);
}

std::string paths_name(const ::testing::TestParamInfo<Paths>& p) {
  return p.param.sse ? "sse" : p.param.mmx ? "mmx" : "plain";
}
INSTANTIATE_TEST_SUITE_P(Paths, Concurrency,
                         ::testing::Values(Paths{false, false}, Paths{true, false},
                                           Paths{true, true}),
                         paths_name);

TEST(ConcurrentBlocks, NoneLostNoneShared) {
  // Each thread keeps a few blocks of its own, frees them in any order and
  // fills each with its own mark: a block handed out twice, or a record
  // lost from the registry, shows up as a wrong mark, a failed free or
  // memory that is not zero.
  constexpr int kRounds = 3000, kHeld = 24;
  StartLine start(kThreads);
  std::atomic<int> faults{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      Rng rng(uint32_t(7 + t));
      struct Held {
        uint8_t* address;
        int32_t size;
        uint8_t mark;
      };
      std::vector<Held> held;
      auto check_and_free = [&](size_t i) {
        const Held h = held[i];
        for (int32_t k = 0; k < h.size; ++k)
          if (h.address[k] != h.mark) {
            ++faults;
            break;
          }
        if (h.size > 16 && GFXFree(h.address + 16) != 0) ++faults;
        if (GFXFree(h.address) != 1) ++faults;
        held[i] = held.back();
        held.pop_back();
      };
      start.wait();
      for (int round = 0; round < kRounds; ++round) {
        if (held.size() == kHeld || (!held.empty() && rng.coin())) {
          check_and_free(size_t(rng.in(0, int32_t(held.size()) - 1)));
          continue;
        }
        const int32_t size = rng.in(0, 300);
        auto* p = static_cast<uint8_t*>(GFXAlloc(size));
        if (p == nullptr || reinterpret_cast<uintptr_t>(p) % 16 != 0) {
          ++faults;
          continue;
        }
        const uint8_t mark = uint8_t(rng.in(1, 255));
        for (int32_t k = 0; k < size; ++k)
          if (p[k] != 0) {
            ++faults;
            break;
          }
        std::memset(p, mark, size_t(size));
        held.push_back({p, size, mark});
      }
      while (!held.empty()) check_and_free(held.size() - 1);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(faults.load(), 0);
}

}  // namespace
}  // namespace gfxtest
