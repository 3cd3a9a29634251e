// Pixel bytes and the 32-bit integer arithmetic of the interface.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gfx {

// Byte k of a pixel or colour value (bits 8k to 8k + 7).
constexpr unsigned byte_of(uint64_t v, unsigned k) {
  return static_cast<unsigned>(v >> (8 * k)) & 0xFF;
}

// Combines a and b byte by byte with f over their low `bytes` bytes; every
// byte above those is taken from a unchanged. f sees unsigned 0..255 values
// and its result is cut to a byte, so no carry crosses a byte boundary.
template <class T, class F>
constexpr T bytewise(T a, T b, F f, unsigned bytes = sizeof(T)) {
  T r = a;
  for (unsigned k = 0; k < bytes; ++k) {
    const T shift = 8 * k;
    const T mask = T{0xFF} << shift;
    r = (r & ~mask) | (static_cast<T>(f(byte_of(a, k), byte_of(b, k)) & 0xFF) << shift);
  }
  return r;
}

constexpr unsigned sat_add(unsigned a, unsigned b) { return a + b > 255 ? 255 : a + b; }
constexpr unsigned sat_sub(unsigned a, unsigned b) { return a > b ? a - b : 0; }

// The plain paths' add and subtract: bytes 0 to 2 saturate, byte 3 is kept.
constexpr uint32_t add_rgb(uint32_t p, uint32_t c) { return bytewise(p, c, sat_add, 3); }
constexpr uint32_t sub_rgb(uint32_t p, uint32_t c) { return bytewise(p, c, sat_sub, 3); }
// c - p in bytes 0 to 2, byte 3 of p kept.
constexpr uint32_t rsub_rgb(uint32_t p, uint32_t c) {
  return bytewise(
      p, c, [](unsigned a, unsigned b) { return sat_sub(b, a); }, 3);
}

// Signed 32-bit arithmetic that wraps as the processor does, with no
// undefined behaviour on overflow.
constexpr int32_t wrap32(uint32_t v) { return static_cast<int32_t>(v); }
constexpr int32_t add32(int32_t a, int32_t b) { return wrap32(uint32_t(a) + uint32_t(b)); }
constexpr int32_t sub32(int32_t a, int32_t b) { return wrap32(uint32_t(a) - uint32_t(b)); }
constexpr int32_t mul32(int32_t a, int32_t b) { return wrap32(uint32_t(a) * uint32_t(b)); }

// Element m * step + x of a buffer, the offset taken in 32 bits.
inline uint32_t* pixel_at(uint32_t* base, int32_t m, int32_t step, int32_t x) {
  return base + static_cast<ptrdiff_t>(add32(mul32(m, step), x));
}

}  // namespace gfx
