/* SPDX-License-Identifier: MIT */
// libyuv held to the build's own instruction set. libyuv picks its row
// functions by the CPU flags it tests on every call, so a benchmark can mask
// them for its own run and restore them after: each libyuv row has a held
// twin, Family_<who>held, which runs the same code with only the flags up to
// the build's GFX_ISA (SSE2 for the SSE2 and PORTABLE builds, whose compiler
// may use x86-64's SSE2; up to AVX2, without GFNI and AVX-512, for AVX2).
#pragma once

#include <benchmark/benchmark.h>
#include <libyuv/cpu_id.h>

#include <string>

namespace gfxbench {

#if defined(GFX_BENCH_ISA_AVX2)
constexpr int kLibyuvHeldMask = libyuv::kCpuInitialized | libyuv::kCpuHasX86 | libyuv::kCpuHasSSE2 |
                                libyuv::kCpuHasSSSE3 | libyuv::kCpuHasSSE41 | libyuv::kCpuHasSSE42 |
                                libyuv::kCpuHasAVX | libyuv::kCpuHasAVX2 | libyuv::kCpuHasERMS |
                                libyuv::kCpuHasFMA3 | libyuv::kCpuHasF16C;
#else
constexpr int kLibyuvHeldMask = libyuv::kCpuInitialized | libyuv::kCpuHasX86 | libyuv::kCpuHasSSE2;
#endif

// The x86 flags libyuv reports through TestCpuFlag, by name, as they stand.
inline std::string libyuv_flags() {
  static const struct {
    int flag;
    const char* name;
  } kFlags[] = {
      {libyuv::kCpuHasX86, "X86"},
      {libyuv::kCpuHasSSE2, "SSE2"},
      {libyuv::kCpuHasSSSE3, "SSSE3"},
      {libyuv::kCpuHasSSE41, "SSE4.1"},
      {libyuv::kCpuHasSSE42, "SSE4.2"},
      {libyuv::kCpuHasAVX, "AVX"},
      {libyuv::kCpuHasAVX2, "AVX2"},
      {libyuv::kCpuHasERMS, "ERMS"},
      {libyuv::kCpuHasFMA3, "FMA3"},
      {libyuv::kCpuHasF16C, "F16C"},
      {libyuv::kCpuHasGFNI, "GFNI"},
      {libyuv::kCpuHasAVX512BW, "AVX512BW"},
      {libyuv::kCpuHasAVX512VL, "AVX512VL"},
      {libyuv::kCpuHasAVX512VNNI, "AVX512VNNI"},
      {libyuv::kCpuHasAVX512VBMI, "AVX512VBMI"},
      {libyuv::kCpuHasAVX512VBMI2, "AVX512VBMI2"},
      {libyuv::kCpuHasAVX512VBITALG, "AVX512VBITALG"},
      {libyuv::kCpuHasAVX512VPOPCNTDQ, "AVX512VPOPCNTDQ"},
  };
  std::string out;
  for (const auto& f : kFlags)
    if (libyuv::TestCpuFlag(f.flag)) out += (out.empty() ? "" : " ") + std::string(f.name);
  return out.empty() ? "none" : out;
}

// libyuv on the held flags for the life of the object, then on all it finds.
struct LibyuvHeld {
  LibyuvHeld() { libyuv::MaskCpuFlags(kLibyuvHeldMask); }
  ~LibyuvHeld() { libyuv::MaskCpuFlags(-1); }
  LibyuvHeld(const LibyuvHeld&) = delete;
  LibyuvHeld& operator=(const LibyuvHeld&) = delete;
};

template <void (*Run)(benchmark::State&)>
void libyuv_held(benchmark::State& state) {
  LibyuvHeld held;
  Run(state);
}

}  // namespace gfxbench

// BENCHMARK_LIBYUV_HELD(Blit_libyuv)->Apply(sizes) registers Blit_libyuvheld,
// Blit_libyuv on the held flags.
#define BENCHMARK_LIBYUV_HELD(fn)                            \
  static ::benchmark::internal::Benchmark* const fn##_held = \
      ::benchmark::RegisterBenchmark(#fn "held", ::gfxbench::libyuv_held<fn>)
