/* SPDX-License-Identifier: MIT */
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

// Every byte of a and b added (subtracted) with saturation at once, with no
// branch, so loops of them vectorise: the low seven bits of every byte add
// with room to spare, bit 7 is put back with an XOR, and the carry (borrow)
// out of bit 7 widens into a byte of ones.
template <class T>
constexpr T spread_bit7(T bits) {
  return static_cast<T>((bits << 1) - (bits >> 7));  // 0x80 -> 0xFF in every byte, wrapping
}
template <class T>
constexpr T sat_add_bytes(T a, T b) {
  constexpr T H = static_cast<T>(0x8080808080808080ull);
  const T low = (a & ~H) + (b & ~H);
  const T sum = low ^ ((a ^ b) & H);
  const T carry = ((a & b) | ((a ^ b) & low)) & H;
  return sum | spread_bit7(carry);
}
template <class T>
constexpr T sat_sub_bytes(T a, T b) {
  constexpr T H = static_cast<T>(0x8080808080808080ull);
  const T low = (a | H) - (b & ~H);
  const T diff = low ^ ((a ^ ~b) & H);
  const T borrow = ((~a & b) | (~(a ^ b) & ~low)) & H;
  return diff & ~spread_bit7(borrow);
}

// The plain paths' add and subtract: bytes 0 to 2 saturate, byte 3 is kept
// (a 0 in the other operand's byte 3 leaves it alone).
constexpr uint32_t add_rgb(uint32_t p, uint32_t c) { return sat_add_bytes(p, c & 0x00FFFFFFu); }
constexpr uint32_t sub_rgb(uint32_t p, uint32_t c) { return sat_sub_bytes(p, c & 0x00FFFFFFu); }
// c - p in bytes 0 to 2, byte 3 of p kept.
constexpr uint32_t rsub_rgb(uint32_t p, uint32_t c) {
  return (sat_sub_bytes(c, p) & 0x00FFFFFFu) | (p & 0xFF000000u);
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
