// Shared test helpers: switch reset, random arenas, arena comparison and the
// MMX-state probe.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "gfx/gfx.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define GFXTEST_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define GFXTEST_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define GFXTEST_POISON(p, n) ((void)(p), (void)(n))
#define GFXTEST_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace gfxtest {

using Pixels = std::vector<uint32_t>;

inline std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// Every test starts and ends with all three switches clear.
class Switches : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    GFXLockEMMS(0);
    GFXEnableMMX(0);
    GFXEnableSSE(0);
  }
  static void set_paths(bool mmx, bool sse, bool lock) {
    reset();
    GFXEnableMMX(mmx);
    GFXEnableSSE(sse);
    if (lock) GFXLockEMMS(1);
  }
};

struct Rng {
  std::mt19937 gen;
  explicit Rng(uint32_t seed) : gen(seed) {}
  uint32_t u32() { return gen(); }
  // Uniform in [lo, hi].
  int32_t in(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(gen); }
  bool coin() { return gen() & 1; }
  // Random pixels, with a fair share of 0x00 and 0xFF bytes, where
  // saturation happens.
  uint32_t pixel() {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      uint32_t b;
      switch (gen() % 4) {
        case 0: b = 0; break;
        case 1: b = 0xFF; break;
        default: b = gen() & 0xFF; break;
      }
      v |= b << (8 * k);
    }
    return v;
  }
  Pixels pixels(size_t n) {
    Pixels p(n);
    for (auto& v : p) v = pixel();
    return p;
  }
};

// Compares two whole arenas, so a write anywhere outside the pixels an
// operation may touch shows up as a difference.
inline ::testing::AssertionResult same(const Pixels& got, const Pixels& want) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return ::testing::AssertionFailure() << "first difference at element " << i << ": got "
                                           << hex(got[i]) << ", want " << hex(want[i]);
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult same(const std::vector<unsigned char>& got,
                                       const std::vector<unsigned char>& want) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return ::testing::AssertionFailure() << "first difference at byte " << i << ": got "
                                           << int(got[i]) << ", want " << int(want[i]);
  return ::testing::AssertionSuccess();
}

// Under AddressSanitizer, any read or write of the guard pixels around
// [at, at + n) of an arena fails while this lives. The pixels before `at`
// must end on an 8-byte boundary (the sanitizer's granule).
class FenceOff {
 public:
  FenceOff(Pixels& mem, size_t at, size_t n) : mem_(mem) {
    GFXTEST_POISON(mem.data(), at * 4);
    GFXTEST_POISON(mem.data() + at + n, (mem.size() - at - n) * 4);
  }
  ~FenceOff() { GFXTEST_UNPOISON(mem_.data(), mem_.size() * 4); }
  FenceOff(const FenceOff&) = delete;
  FenceOff& operator=(const FenceOff&) = delete;

 private:
  Pixels& mem_;
};

// Runs `call` with the MMX state in use (one MMX instruction beforehand) and
// tells whether it came back released, read from the x87 tag word (all
// registers empty, 0xFFFF, after EMMS). The state is released again before
// any other code runs.
template <class F>
bool releases_mmx(F&& call) {
#if defined(__i386__) || defined(__x86_64__)
  __asm__ __volatile__("pxor %%mm0, %%mm0" ::: "mm0");
  call();
  struct {
    uint32_t control, status, tag, rest[4];
  } env;
  __asm__ __volatile__("fnstenv %0" : "=m"(env));
  __asm__ __volatile__("fldenv %0" ::"m"(env));  // fnstenv masked the exceptions
  __asm__ __volatile__("emms");
  return (env.tag & 0xFFFF) == 0xFFFF;
#else
  call();
  return false;
#endif
}

}  // namespace gfxtest
