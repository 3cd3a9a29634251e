#include "model.h"

#include <algorithm>

namespace model {

uint32_t byte(uint32_t v, int k) { return (v >> (8 * k)) & 0xFF; }

uint32_t with_byte(uint32_t v, int k, uint32_t b) {
  return (v & ~(0xFFu << (8 * k))) | ((b & 0xFF) << (8 * k));
}

uint32_t add(uint32_t p, uint32_t c, int bytes) {
  for (int k = 0; k < bytes; ++k) p = with_byte(p, k, std::min(byte(p, k) + byte(c, k), 255u));
  return p;
}

uint32_t sub(uint32_t p, uint32_t c, int bytes) {
  for (int k = 0; k < bytes; ++k) {
    const int d = int(byte(p, k)) - int(byte(c, k));
    p = with_byte(p, k, uint32_t(std::max(d, 0)));
  }
  return p;
}

uint32_t add_capped(uint32_t p, uint32_t c, uint32_t ceiling) {
  uint32_t r = add(p, c);
  for (int k = 0; k < 3; ++k)
    r = with_byte(r, k, std::min(byte(p, k) + byte(c, k), byte(ceiling, k)));
  return r;
}

static uint32_t apply(RowOp op, uint32_t p, uint32_t color, uint32_t ceiling) {
  switch (op) {
    case RowOp::Add: return add(p, color);
    case RowOp::Sub: return sub(p, color);
    case RowOp::Adds: return add_capped(p, color, ceiling);
  }
  return p;
}

void row_op(Pixels& mem, Index dst, Index src, RowOp op, uint32_t color, uint32_t ceiling,
            uint32_t count, int32_t rowStep, int32_t rows) {
  for (int32_t r = 0; r < rows; ++r) {
    const Index d = dst + Index(r) * rowStep, s = src + Index(r) * rowStep;
    for (uint32_t j = 0; j + 1 < count; j += 2) {
      const uint32_t a = mem[s + j], b = mem[s + j + 1];
      mem[d + j] = apply(op, a, color, ceiling);
      mem[d + j + 1] = apply(op, b, color, ceiling);
    }
    if (count % 2) mem[d + count - 1] = apply(op, mem[s + count - 1], color, ceiling);
  }
}

void fill(Pixels& mem, Index dst, uint32_t color, int32_t count) {
  for (int32_t i = 0; i < count; ++i) mem[dst + i] = color;
}

void pset(uint32_t& pixel, uint32_t color, int32_t mode, bool mmx) {
  const int bytes = mmx ? 4 : 3;
  if (mode == GFXMODE_FILL) pixel = color;
  if (mode == GFXMODE_ADD) pixel = add(pixel, color, bytes);
  if (mode == GFXMODE_SUB) pixel = sub(pixel, color, bytes);
}

// Memory index of (x, y) with rows counted from the bottom.
static Index at(const Surface& s, int32_t x, int32_t y) {
  return s.base + Index(s.height - 1 - y) * s.width + x;
}

void fill_rect(Pixels& mem, const Surface& s, const GFXRect& r) {
  for (int32_t y = r.top; y <= r.bottom; ++y)
    for (int32_t x = r.left; x <= r.right; ++x) {
      uint32_t& p = mem[at(s, x, y)];
      switch (s.mode) {
        case GFXMODE_FILL: p = s.color; break;
        case GFXMODE_ADD: p = add(p, s.color); break;
        case GFXMODE_SUB: p = sub(p, s.color); break;
        case GFXMODE_ADDS: p = add_capped(p, s.color, s.color2); break;
        default: break;
      }
    }
}

void horizontal_line(Pixels& mem, const Surface& s, const GFXRect& r) {
  if (s.mode == GFXMODE_ADDS) return;
  GFXRect row = r;
  row.top = r.bottom;
  fill_rect(mem, s, row);
}

void vertical_line(Pixels& mem, const Surface& s, const GFXRect& r, bool mmx) {
  for (int32_t y = r.top; y <= r.bottom; ++y) pset(mem[at(s, r.left, y)], s.color, s.mode, mmx);
}

}  // namespace model
