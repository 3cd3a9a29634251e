/* SPDX-License-Identifier: MIT */
// What every fuzz target shares: reading the input, buffers fenced by guard
// bytes, the switches, the MMX-state probe, the scripted rand and the report
// of a mismatch. A target turns its input into a run of calls that keep the
// caller's side of each function's promises, makes each call on the library
// and on the reference model, and aborts on the first byte, MMX state or
// rand count that differs, which libFuzzer then keeps as a crash input.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "gfx/gfx.h"
#include "mmx_probe.h"
#include "model.h"
#include "scripted_rand.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GFXFUZZ_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GFXFUZZ_ASAN 1
#endif
#ifdef GFXFUZZ_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace fuzz {

// ---- Input ----------------------------------------------------------------

// Reads the input front to back; past its end every read gives 0, so any
// input decodes to some run of calls.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ == end_; }
  uint8_t u8() { return p_ == end_ ? 0 : *p_++; }
  uint16_t u16() { return uint16_t(u8() | u8() << 8); }
  uint32_t u32() { return uint32_t(u16()) | uint32_t(u16()) << 16; }
  bool flag() { return u8() & 1; }
  // In [lo, hi].
  int32_t in(int32_t lo, int32_t hi) {
    const uint64_t range = uint64_t(int64_t(hi) - lo) + 1;
    const uint32_t v = range <= 256 ? u8() : range <= 65536 ? u16() : u32();
    return int32_t(int64_t(lo) + int64_t(v % range));
  }
  // Mostly in [lo, small], now and then up to `large`: short spans find the
  // edges, long ones the unrolled loops.
  int32_t size(int32_t lo, int32_t small, int32_t large) {
    const uint8_t b = u8();
    if (b < 232 || large <= small) return lo + b % (small - lo + 1);
    if (b < 255) return in(small + 1, std::min(large, small + 500));
    return in(small + 1, u8() < 255 ? std::min(large, small + 4000) : large);
  }
  // One of a few telling 32-bit values, or any.
  uint32_t value() {
    static const uint32_t kTelling[] = {0,          0xFFFFFFFF, 0x00FFFFFF, 0xFF000000, 0x01010101,
                                        0x80808080, 0x7F7F7F7F, 0x00808080, 0x000000FF, 0x100};
    const uint8_t b = u8();
    return b < 64 ? kTelling[b % std::size(kTelling)] : u32();
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// Buffer contents: a fair share of 0x00 and 0xFF bytes, where saturation
// happens, from a generator the input seeds.
class Fill {
 public:
  explicit Fill(uint32_t seed) : state_(0x9E3779B97F4A7C15ull * (uint64_t(seed) + 1)) {}
  uint32_t u32() { return uint32_t(next() >> 32); }
  uint8_t byte() {
    const uint32_t r = u32();
    switch (r % 4) {
      case 0: return 0;
      case 1: return 0xFF;
      default: return uint8_t(r >> 8);
    }
  }
  uint32_t pixel() {
    const uint64_t r = next();
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const uint32_t b = uint32_t(r >> (16 * k)) & 0xFFFF;
      v |= (b % 4 == 0 ? 0 : b % 4 == 1 ? 0xFF : (b >> 8)) << (8 * k);
    }
    return v;
  }

 private:
  uint64_t next() {  // xorshift64*
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  uint64_t state_;
};

// ---- Reporting --------------------------------------------------------------

// The call under test, named with its arguments, printed with any mismatch.
struct Context {
  const char* op = "";
  struct Arg {
    const char* name;
    long long value;
  } args[24];
  int n = 0;
  void start(const char* name) {
    op = name;
    n = 0;
  }
  void add(const char* name, long long value) {
    if (n < int(std::size(args))) args[n++] = {name, value};
  }
  void print() const {
    std::fprintf(stderr, "call: %s", op);
    for (int i = 0; i < n; ++i) std::fprintf(stderr, " %s=%lld", args[i].name, args[i].value);
    std::fprintf(stderr, "\n");
  }
};
inline Context ctx;

#ifdef GFXFUZZ_ASAN
// An AddressSanitizer report names the call under test too.
inline const bool kCallInReports = [] {
  __asan_set_error_report_callback([](const char*) { ctx.print(); });
  return true;
}();
#endif

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "MISMATCH: %s\n", what);
  ctx.print();
  std::abort();
}

inline void expect(bool ok, const char* what) {
  if (!ok) fail(what);
}

template <class T>
void expect_same(const std::vector<T>& got, const std::vector<T>& want, const char* what) {
  if (got.size() != want.size()) fail("buffer sizes differ");
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      std::fprintf(stderr, "%s: first difference at element %zu: got 0x%llX, want 0x%llX\n", what,
                   i, (unsigned long long)got[i], (unsigned long long)want[i]);
      fail(what);
    }
}

// ---- Fenced buffers ---------------------------------------------------------

// A buffer of T, 64-byte aligned, whose elements are all guard until a call
// opens the ranges it may touch: under AddressSanitizer any read or write of
// the rest fails while a Fence lives, and every element, guards included, is
// compared with the model afterwards.
template <class T>
class Buffer {
 public:
  explicit Buffer(size_t n) : n_(n) {
    const size_t bytes = std::max<size_t>(64, (n * sizeof(T) + 63) / 64 * 64);
    p_.reset(static_cast<T*>(std::aligned_alloc(64, bytes)));
    bytes_ = bytes;
  }
  T* data() { return p_.get(); }
  T& operator[](size_t i) { return p_.get()[i]; }
  size_t size() const { return n_; }
  size_t bytes() const { return bytes_; }
  std::vector<T> snapshot() const { return std::vector<T>(p_.get(), p_.get() + n_); }
  void load(const std::vector<T>& v) { std::memcpy(p_.get(), v.data(), n_ * sizeof(T)); }

 private:
  struct Free {
    void operator()(T* p) const { std::free(p); }
  };
  std::unique_ptr<T, Free> p_;
  size_t n_, bytes_ = 0;
};

using Pixels = model::Pixels;
using Bytes = model::Bytes;

inline void fill_buffer(Buffer<uint32_t>& b, Fill& f) {
  for (size_t i = 0; i < b.size(); ++i) b[i] = f.pixel();
}
inline void fill_buffer(Buffer<uint8_t>& b, Fill& f) {
  for (size_t i = 0; i < b.size(); ++i) b[i] = f.byte();
}

// Byte ranges [first, second) of a buffer.
using Ranges = std::vector<std::pair<size_t, size_t>>;

// The byte range of pixels [at, at + n); empty for n <= 0.
inline std::pair<size_t, size_t> pixels(long long at, long long n) {
  return n > 0 ? std::pair<size_t, size_t>(size_t(4 * at), size_t(4 * (at + n)))
               : std::pair<size_t, size_t>(0, 0);
}

// Poisons a buffer but for the given byte ranges while it lives. A range
// that starts off an 8-byte boundary opens a few bytes before it too (the
// sanitizer's granule); the comparison with the model still sees any write.
class Fence {
 public:
  template <class T>
  Fence(Buffer<T>& b, const Ranges& open) : base_(b.data()), bytes_(b.bytes()) {
#ifdef GFXFUZZ_ASAN
    ASAN_POISON_MEMORY_REGION(base_, bytes_);
    for (auto [begin, end] : open)
      if (end > begin) ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(base_) + begin, end - begin);
#else
    (void)open;
#endif
  }
  ~Fence() {
#ifdef GFXFUZZ_ASAN
    ASAN_UNPOISON_MEMORY_REGION(base_, bytes_);
#endif
  }
  Fence(const Fence&) = delete;
  Fence& operator=(const Fence&) = delete;

 private:
  [[maybe_unused]] void* base_;
  [[maybe_unused]] size_t bytes_;
};

// ---- Switches and the MMX state ---------------------------------------------

struct Paths {
  bool mmx, sse, lock;
};

// Starts a call: clears all three switches, then sets them as the input
// says, with arguments whose low byte alone decides (256 is off, 0x101 on).
inline Paths set_switches(Input& in) {
  gfxtest::script_rand({});  // and the count of draws back to 0
  GFXLockEMMS(0);
  GFXEnableMMX(0);
  GFXEnableSSE(0);
  static const int32_t kOn[] = {1, 255, 0x101, -1, 0x7FFFFF80, 2, 0x40, 0x12345678};
  static const int32_t kOff[] = {0, 256, 0x7F00, INT32_MIN, 0, 0x100, 0xFF00, 0};
  const uint8_t b = in.u8(), v = in.u8();
  const Paths p{(b & 1) != 0, (b & 2) != 0, (b & 4) != 0};
  GFXEnableMMX(p.mmx ? kOn[v & 7] : kOff[v & 7]);
  GFXEnableSSE(p.sse ? kOn[(v >> 3) & 7] : kOff[(v >> 3) & 7]);
  if (p.lock) GFXLockEMMS(kOn[(b >> 3) & 7]);
  ctx.add("mmx", p.mmx);
  ctx.add("sse", p.sse);
  ctx.add("lock", p.lock);
  return p;
}

enum class Mmx { Kept, Released };

// The MMX state after `call`, which runs with it in use.
template <class F>
Mmx probe(F&& call) {
  return gfxtest::releases_mmx(call) ? Mmx::Released : Mmx::Kept;
}

// The two policies of the wide paths: released always, or unless locked.
inline Mmx always() { return Mmx::Released; }
inline Mmx unless_locked(const Paths& p) { return p.lock ? Mmx::Kept : Mmx::Released; }

// Only x86 has an MMX state: elsewhere there is nothing to check.
inline void expect_mmx(Mmx got, Mmx want) {
  if (gfxtest::kHasMmxState && got != want) {
    std::fprintf(stderr, "MMX state %s, want %s\n", got == Mmx::Released ? "released" : "in use",
                 want == Mmx::Released ? "released" : "in use");
    fail("MMX state");
  }
}

// The same for a call that goes through the sanitizer runtime's allocator:
// GFXAlloc and GFXFree, and the noise that draws from the scripted rand. On
// 32-bit x86 that allocator moves values through the x87 registers and so
// releases the MMX state itself; there the state after such a call is the
// runtime's, not the library's, and is not checked.
inline void expect_mmx_through_allocator([[maybe_unused]] Mmx got, [[maybe_unused]] Mmx want) {
#if !defined(__i386__)
  expect_mmx(got, want);
#endif
}

// The switches as the exports see them, told apart by results: the wide
// pixel add reaches byte 3, the monotone's byte 3 differs on each path, and
// on x86 a locked row add leaves the MMX state in use. A call that changed a
// switch shows up here.
inline void expect_switches(const Paths& p) {
  uint32_t px = 0x10000000;
  GFXPset(&px, 0x01000000, GFXMODE_ADD);
  uint32_t pair[2] = {0x80306090, 0x80306090};
  GFXMonotone(pair, 0, 2);
  uint32_t one = 0;
  const Mmx lock = probe([&] { GFXAddValue(&one, &one, 0, 1, 0, 1); });
  const uint32_t mono = p.sse ? 0x7F5F5F5F : p.mmx ? 0x5F5F5F5F : 0x805F5F5F;
  expect(px == (p.mmx ? 0x11000000u : 0x10000000u), "MMX switch changed by the call");
  expect(pair[0] == mono, "SSE switch changed by the call");
  if (gfxtest::kHasMmxState)
    expect(lock == (p.lock ? Mmx::Kept : Mmx::Released), "lock changed by the call");
}

// ---- rand -------------------------------------------------------------------

// Scripts `n` values for the library's rand from the fill generator, values
// above 0x7FFF included, and returns them.
inline std::vector<int> script_rand(Fill& fill, long n) {
  std::vector<int> v(size_t(std::max(n, 0L)));
  for (int& x : v) x = int(fill.u32() & 0x7FFFFFFF);
  gfxtest::script_rand(v);
  return v;
}

inline void expect_draws(long want) {
  const long got = gfxtest::scripted_rand().calls;
  if (got != want) {
    std::fprintf(stderr, "rand drawn %ld times, want %ld\n", got, want);
    fail("rand draws");
  }
}

// What every call ends with: the rand draws it owes (none but for the noise
// functions), and the switches as they were.
inline void expect_after(const Paths& p, long draws = 0) {
  expect_draws(draws);
  expect_switches(p);
}

// At most this many calls per input, so one input stays quick.
inline constexpr int kCallsPerInput = 24;

// A target's whole run on one input: calls while the input lasts, at most
// kCallsPerInput of them.
template <class Call>
int run_calls(const uint8_t* data, size_t size, Call one_call) {
  Input in(data, size);
  for (int i = 0; i < kCallsPerInput && !in.empty(); ++i) one_call(in);
  return 0;
}

}  // namespace fuzz
