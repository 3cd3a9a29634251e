// SPDX-License-Identifier: MIT
// Fixed workloads for counting the instructions per pixel of a cross build
// under QEMU's user mode (scripts/qemu_counts.py), where callgrind does not
// run. Usage: gfx_qemu_counts WORKLOAD PATH CALLS, PATH one of plain, mmx
// and sse (the switches set as for bench/instructions.cpp); the workload
// runs CALLS times on the same buffers, so two runs that differ only in
// CALLS differ only by the work of the extra calls. With no arguments it
// lists the workloads and the pixels each call does.
#include <gfx/gfx.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int kW = 128, kH = 32, kN = kW * kH;

std::vector<uint32_t> pixels(size_t n, uint32_t seed) {
  std::vector<uint32_t> v(n);
  for (auto& p : v) p = seed = seed * 1664525u + 1013904223u;
  return v;
}

struct Work {
  const char* name;
  std::function<void()> run;
};

}  // namespace

int main(int argc, char** argv) {
  auto a = pixels(kN, 1), b = pixels(kN, 2), dst = pixels(kN, 3);
  auto table = pixels(256, 7), bits = pixels(kN / 32, 9), wide = pixels(size_t(kN) + 64, 4);
  std::vector<uint8_t> rgb(size_t(kN) * 3);
  std::vector<int32_t> offsets(kN);
  for (int i = 0; i < kN; ++i) offsets[i] = 4 * i + (i * 7919) % 61;
  const GFXSize maskSize{kW, kH};
  const GFXPoint maskAt{0, kH - 1};
  uint32_t* d = dst.data();
  const uint32_t *s = a.data(), *t = b.data();
  const std::vector<Work> works = {
      {"AddBMP", [&] { GFXAddBMP(d, s, kN); }},
      {"SubBMP", [&] { GFXSubBMP(d, s, kN); }},
      {"XSubBMP", [&] { GFXXSubBMP(d, s, kN); }},
      {"AddBMPScaling", [&] { GFXAddBMPScaling(d, s, 0x40404040, kN); }},
      {"Blacken", [&] { GFXBlacken(d, s, 0x80C0E0FF, kN); }},
      {"Whiten", [&] { GFXWhiten(d, s, 0x80C0E0FF, kN); }},
      {"Overlay", [&] { GFXOverlay(d, s, kN); }},
      {"BlendBMP", [&] { GFXBlendBMP(d, s, t, 0x80808080, 0x7F7F7F7F, kN); }},
      {"AddValue", [&] { GFXAddValue(d, d, 0x01010101, kW, kW, kH); }},
      {"AddsValue", [&] { GFXAddsValue(d, d, 0x01010101, 0x00F0F0F0, kW, kW, kH); }},
      {"SubValue", [&] { GFXSubValue(d, d, 0x01010101, kW, kW, kH); }},
      {"Fill", [&] { GFXFill(d, 0x11223344, kN); }},
      {"SIMDBlit", [&] { GFXSIMDBlit(d, s, kN); }},
      {"SIMDBlitTable", [&] { GFXSIMDBlitTable(d, d, table.data(), kN); }},
      {"Displace", [&] { GFXDisplace(d, wide.data(), offsets.data(), kW, kH, kW * 4); }},
      {"RGB24", [&] { GFXRGB24(rgb.data(), s, 0, kW, kH); }},
      {"Monotone", [&] { GFXMonotone(d, 128, kN); }},
      {"Blur", [&] { GFXBlur(d, s, kW, kH); }},
      {"AddNoise", [&] { GFXAddNoise(d, s, 200, kW, kH); }},
      {"SubNoise", [&] { GFXSubNoise(d, s, 200, kW, kH); }},
      {"AddSliceNoise", [&] { GFXAddSliceNoise(d, 16, kW, kH); }},
      {"PutMonoBMP",
       [&] { GFXPutMonoBMP(d, &maskSize, bits.data(), &maskSize, &maskAt, 0x20304050); }},
      {"AddMonoBMP",
       [&] { GFXAddMonoBMP(d, &maskSize, bits.data(), &maskSize, &maskAt, 0x20304050); }},
      {"SubMonoBMP",
       [&] { GFXSubMonoBMP(d, &maskSize, bits.data(), &maskSize, &maskAt, 0x20304050); }},
  };
  if (argc < 4) {
    for (const Work& w : works) std::printf("%s %d\n", w.name, kN);
    return 0;
  }
  const int calls = std::atoi(argv[3]);
  const bool mmx = std::strcmp(argv[2], "plain") != 0, sse = std::strcmp(argv[2], "sse") == 0;
  for (const Work& w : works) {
    if (std::strcmp(w.name, argv[1]) != 0) continue;
    GFXEnableMMX(mmx);
    GFXEnableSSE(sse);
    for (int k = 0; k < calls; ++k) w.run();
    return 0;
  }
  std::fprintf(stderr, "no workload %s\n", argv[1]);
  return 1;
}
