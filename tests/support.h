/* SPDX-License-Identifier: MIT */
// Shared test helpers: switch reset, random arenas, arena comparison and the
// MMX-state probe.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gfx/gfx.h"
#include "mmx_probe.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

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

// Whether this processor has the integer SSE instructions. The library
// never asks; its host does, and sets sseEnabled only where they exist. The
// tests keep that promise, so that they run on a processor with MMX alone
// (QEMU's Pentium II model): there a case that needs the SSE path is skipped.
inline bool host_has_sse() {
#if defined(__x86_64__)
  return true;
#elif defined(__i386__)
  static const bool has = [] {
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE) != 0;
  }();
  return has;
#else
  return true;  // no such switch state to keep from the processor
#endif
}
// Skips the rest of the test (GTEST_SKIP) when it asks for the SSE path on
// a processor without it.
#define GFXTEST_SKIP_UNLESS_SSE(sse)                                                     \
  do {                                                                                   \
    if ((sse) && !::gfxtest::host_has_sse()) GTEST_SKIP() << "no SSE on this processor"; \
  } while (0)

// Skips the rest of a test that watches the MMX state, on a processor that
// has none.
#define GFXTEST_SKIP_WITHOUT_MMX_STATE()                                            \
  do {                                                                              \
    if (!::gfxtest::kHasMmxState) GTEST_SKIP() << "no MMX state on this processor"; \
  } while (0)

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
  // Sets the switches; sseEnabled only where the processor has SSE (a case
  // whose result depends on that path skips first). Returns the SSE switch
  // as set.
  static bool set_paths(bool mmx, bool sse, bool lock) {
    reset();
    sse = sse && host_has_sse();
    GFXEnableMMX(mmx);
    GFXEnableSSE(sse);
    if (lock) GFXLockEMMS(1);
    return sse;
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

// Byte offsets at which the spans of one call sit, for the functions that
// take pointers of any alignment: the first span (the destination) at
// `first` bytes past a 4-byte boundary, the others at `second` and `third`.
struct Alignment {
  const char* name;
  size_t first, second, third;
};
inline const Alignment kAlignments[] = {
    {"Aligned", 0, 0, 0}, {"Offset1", 1, 3, 2}, {"Offset2", 2, 1, 3}, {"Offset3", 3, 2, 1}};
// The test name of a variant: its `name`.
template <class Variant>
std::string variant_name(const ::testing::TestParamInfo<Variant>& info) {
  return info.param.name;
}

// The pixels of an arena laid out in a byte buffer, in segments: the pixels
// from segment k's first index on sit its own byte offset (0 to 3) past a
// 4-byte boundary, so that the spans of one call can lie at different byte
// alignments. The bytes between segments are padding that no call may touch.
class ByteArena {
 public:
  struct Segment {
    size_t first, offset;
  };
  // Segments in increasing order of their first pixel, the first from 0.
  ByteArena(const Pixels& mem, std::vector<Segment> segments)
      : size_(mem.size()),
        segments_(std::move(segments)),
        bytes_(4 * (size_ + segments_.size() + 1), kPad) {
    for (size_t i = 0; i < size_; ++i) std::memcpy(&bytes_[at_byte(i)], &mem[i], 4);
  }
  uint32_t* at(long long i) { return reinterpret_cast<uint32_t*>(&bytes_[at_byte(size_t(i))]); }
  Pixels pixels() const {
    Pixels p(size_);
    for (size_t i = 0; i < size_; ++i) std::memcpy(&p[i], &bytes_[at_byte(i)], 4);
    return p;
  }
  // No byte outside the pixels was written.
  bool padding_intact() const {
    std::vector<bool> used(bytes_.size());
    for (size_t i = 0; i < size_; ++i)
      for (size_t k = 0; k < 4; ++k) used[at_byte(i) + k] = true;
    for (size_t b = 0; b < bytes_.size(); ++b)
      if (!used[b] && bytes_[b] != kPad) return false;
    return true;
  }

 private:
  static constexpr unsigned char kPad = 0xA5;
  size_t at_byte(size_t i) const {
    size_t k = 0;
    while (k + 1 < segments_.size() && segments_[k + 1].first <= i) ++k;
    return 4 * (i + k) + segments_[k].offset;
  }
  size_t size_;
  std::vector<Segment> segments_;
  std::vector<unsigned char> bytes_;
};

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

}  // namespace gfxtest
