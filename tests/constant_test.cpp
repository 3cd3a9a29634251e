// SPDX-License-Identifier: MIT
// Constant-colour spans and pixels against the reference model, and the
// documented cases.
#include "model.h"
#include "row_call.h"
#include "support.h"

namespace gfxtest {
namespace {

using model::RowOp;

// Runs the library's constant-colour add, capped add, subtract, fill and single-pixel calls and
// checks the memory they leave. The randomised tests copy one random buffer, choose code paths
// with set_paths, then let the library change one copy and the model the other. They compare whole
// buffers, so a write outside the span fails as surely as a wrong pixel inside it. The remaining
// tests spell out their expected pixels by hand and so don't lean on the model.
class Constant : public Switches {};

// A count from 0 to 40, or now and then a long one.
uint32_t random_count(Rng& rng) {
  return rng.in(0, 9) == 0 ? uint32_t(rng.in(41, 700)) : uint32_t(rng.in(0, 40));
}

TEST_F(Constant, RowOperationsMatchModel) {
  Rng rng(1);
  for (int iter = 0; iter < 6000; ++iter) {
    // Cycles through the three row operations, 2000 rounds each, while everything else is drawn at
    // random.
    const auto op = RowOp(iter % 3);
    const uint32_t count = random_count(rng);
    const int32_t rows = rng.in(-1, 4);
    int32_t rowStep;
    switch (rng.in(0, 3)) {
      case 0: rowStep = 0; break;
      case 1: rowStep = int32_t(count) + rng.in(0, 5); break;
      case 2: rowStep = -int32_t(count) - rng.in(0, 5); break;
      default: rowStep = rng.in(-3, 3); break;  // rows that overlap
    }
    // Pixels from the lowest to just past the highest that one operand touches, whichever way its
    // rows walk. With count 5, rowStep -7 and rows 3 that is 7 * 2 + 5 = 19. The max keeps rows of
    // 0 or -1 from making the distance shrink.
    const int32_t reach = std::abs(rowStep) * std::max(rows - 1, 0) + int32_t(count);
    const int32_t guard = 9;
    // dst and src: the same, far apart, or a few pixels apart either way.
    int32_t shift;
    switch (rng.in(0, 2)) {
      case 0: shift = 0; break;
      case 1: shift = reach + rng.in(0, 3); break;
      default: shift = rng.in(-9, 9); break;
    }
    // Rows with a negative step fall below their starting pixel, so the start moves up by the
    // whole descent. In the example above low is 9 + 14 = 23, and the last row begins at 9, just
    // above the guard.
    const int32_t low = guard + (rowStep < 0 ? -rowStep * std::max(rows - 1, 0) : 0);
    Pixels mem = rng.pixels(size_t(low + reach + std::abs(shift) + guard));
    Pixels want = mem;
    // The lower of the two operands always starts at low: a shift of 4 gives dst = low + 4 and src
    // = low, a shift of -4 gives dst = low and src = low + 4. Neither can then run into the lower
    // guard, and the buffer's abs(shift) term covers the higher one.
    const int32_t dst = low + std::max(shift, 0), src = dst - shift;
    const uint32_t color = rng.pixel(), ceiling = rng.pixel();
    set_paths(rng.coin(), rng.coin(), rng.coin());

    call_row_op(op, mem.data() + dst, mem.data() + src, color, ceiling, count, rowStep, rows);
    model::row_op(want, dst, src, op, color, ceiling, count, rowStep, rows);
    ASSERT_TRUE(same(mem, want)) << "op " << int(op) << " count " << count << " rowStep " << rowStep
                                 << " rows " << rows << " shift " << shift;
  }
}

TEST_F(Constant, FillAndPsetMatchModel) {
  Rng rng(2);
  for (int iter = 0; iter < 3000; ++iter) {
    // One round in three takes a count from random_count; the others take -5 to 0, where the fill
    // must write nothing.
    const int32_t count = rng.in(-2, 0) == 0 ? int32_t(random_count(rng)) : rng.in(-5, 0);
    const int32_t at = rng.in(8, 11);
    Pixels mem = rng.pixels(size_t(at + std::max(count, 0) + 8));
    Pixels want = mem;
    const uint32_t color = rng.pixel();
    // Kept in a variable because the model's pset needs it too: that result depends on the path,
    // while the fill's does not.
    const bool mmx = rng.coin();
    set_paths(mmx, rng.coin(), rng.coin());

    GFXFill(mem.data() + at, color, count);
    model::fill(want, at, color, count);
    ASSERT_TRUE(same(mem, want)) << "count " << count << " mmx " << mmx;

    // Includes values on both sides of the valid modes. The pixel is set in the buffer just
    // filled, and it exists even for an empty fill because 8 more pixels follow the span.
    const int32_t mode = rng.in(-1, 4);
    GFXPset(mem.data() + at, color, mode);
    model::pset(want[size_t(at)], color, mode, mmx);
    ASSERT_TRUE(same(mem, want)) << "mode " << mode << " mmx " << mmx;
  }
}

// Spans long enough to be stored another way than short ones, from every
// pixel of a 64-byte line and at lengths around the change: every pixel of
// the span takes the colour, and none around it.
TEST_F(Constant, LongFillsMatchModel) {
  Rng rng(7);
  for (const int32_t base : {131071, 131072, 131073, 400000}) {
    for (int32_t at = 8; at < 24; ++at) {
      // The random extra of 0 to 17 pixels varies where the span ends as well as where it starts.
      const int32_t count = base + rng.in(0, 17);
      Pixels mem = rng.pixels(size_t(at + count + 8));
      Pixels want = mem;
      const uint32_t color = rng.pixel();
      const bool mmx = rng.coin();
      set_paths(mmx, rng.coin(), rng.coin());
      GFXFill(mem.data() + at, color, count);
      model::fill(want, at, color, count);
      ASSERT_TRUE(same(mem, want)) << "count " << count << " at " << at << " mmx " << mmx;
    }
  }
}

struct PixelCase {
  const char* what;
  RowOp op;
  uint32_t color, ceiling, pixel, want;
};

TEST_F(Constant, DocumentedPixelResults) {
  // Bytes are worked separately and saturate. In the first row 0x80 + 0x01 = 0x81, while 0xF0 +
  // 0x10 passes 0xFF and stays there. A capped add limits only the low three bytes to the ceiling:
  // 0xC0 + 0x10 = 0xD0 comes down to 0x80, but byte 3 goes from 0xF5 to 0xFF.
  const PixelCase cases[] = {
      {"add reaches byte 3", RowOp::Add, 0x01102030, 0, 0x80F0E0D0, 0x81FFFFFF},
      {"sub reaches byte 3", RowOp::Sub, 0x01204010, 0, 0x80102030, 0x7F000020},
      {"capped add from 0", RowOp::Adds, 0x00101010, 0x00808080, 0x00000000, 0x00101010},
      {"capped add reaches ceiling", RowOp::Adds, 0x00101010, 0x00808080, 0x00787878, 0x00808080},
      {"capped add lowers to ceiling", RowOp::Adds, 0x00101010, 0x00808080, 0x00C0C0C0, 0x00808080},
      {"capped add keeps byte 3", RowOp::Adds, 0x00101010, 0x00808080, 0xF0FFFFFF, 0xF0808080},
      {"capped add, byte 3 set", RowOp::Adds, 0x00101010, 0x00808080, 0x20000000, 0x20101010},
      {"ceiling 0 still adds byte 3", RowOp::Adds, 0x30000000, 0, 0x12345678, 0x42000000},
      {"colour above ceiling drives to it", RowOp::Adds, 0x00FF0000, 0x00800000, 0x5512AB34,
       0x55800000},
      {"ceiling byte 3 plays no part", RowOp::Adds, 0x10000000, 0x00FFFFFF, 0xF5000000, 0xFF000000},
  };
  for (const auto& c : cases) {
    for (uint32_t count : {1u, 2u, 5u}) {  // a lone pixel, a pair, pairs and an odd one
      Pixels px(count, c.pixel);
      call_row_op(c.op, px.data(), px.data(), c.color, c.ceiling, count, 0, 1);
      for (uint32_t v : px) EXPECT_EQ(hex(v), hex(c.want)) << c.what << ", count " << count;
    }
  }
}

TEST_F(Constant, RowsAndRowSteps) {
  // Two rows of 4 at a step of 10: pixels 0-3 and 10-13 change, 4-9 do not.
  Pixels px(16, 0x01010101);
  GFXAddValue(px.data(), px.data(), 0x01010101, 4, 10, 2);
  for (size_t i = 0; i < px.size(); ++i)
    EXPECT_EQ(px[i], (i < 4 || (i >= 10 && i < 14)) ? 0x02020202u : 0x01010101u) << i;

  // A row step of 0: the same row three times, saturating.
  Pixels same_row = {0x00F0E010, 0x00F0E010, 0x00F0E010, 0x77777777};
  // Each pass must read what the one before wrote: 0xE0 goes to 0xF0 and then sticks at 0xFF, and
  // 0x10 climbs to 0x40.
  GFXAddValue(same_row.data(), same_row.data(), 0x00101010, 3, 0, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(hex(same_row[i]), hex(0x00FFFF40));
  EXPECT_EQ(same_row[3], 0x77777777u);

  // A negative row step walks to falling addresses.
  Pixels down = {1, 1, 1, 1, 1, 1};
  // Starts at pixel 4, so the rows are pixels 4-5 and then 0-1; pixels 2-3 lie between them and
  // keep their 1.
  GFXSubValue(down.data() + 4, down.data() + 4, 1, 2, -4, 2);
  EXPECT_EQ(down, (Pixels{0, 0, 1, 1, 0, 0}));

  // rows 0 or less: nothing at all.
  for (int32_t rows : {0, -1}) {
    Pixels untouched = {5, 5};
    GFXAddValue(untouched.data(), untouched.data(), 1, 2, 0, rows);
    GFXAddsValue(untouched.data(), untouched.data(), 1, 0xFFFFFF, 2, 0, rows);
    GFXSubValue(untouched.data(), untouched.data(), 1, 2, 0, rows);
    EXPECT_EQ(untouched, (Pixels{5, 5}));
  }
}

TEST_F(Constant, SeparateSourceLeavesSourceAlone) {
  Pixels src = {0x10101010, 0x20202020, 0x30303030};
  // A filler unlike any source pixel, so a result computed from dst instead of src would show.
  Pixels dst(3, 0xDEADBEEF);
  GFXSubValue(dst.data(), src.data(), 0x10101010, 3, 0, 1);
  EXPECT_EQ(dst, (Pixels{0x00000000, 0x10101010, 0x20202020}));
  EXPECT_EQ(src, (Pixels{0x10101010, 0x20202020, 0x30303030}));
}

TEST_F(Constant, FillCountsOnBothPaths) {
  for (bool mmx : {false, true}) {
    GFXEnableMMX(mmx);
    Pixels px(6, 7);
    GFXFill(px.data(), 0xAABBCCDD, 5);
    EXPECT_EQ(px, (Pixels{0xAABBCCDD, 0xAABBCCDD, 0xAABBCCDD, 0xAABBCCDD, 0xAABBCCDD, 7}));
    Pixels one(2, 7);
    GFXFill(one.data(), 9, 1);
    EXPECT_EQ(one, (Pixels{9, 7}));
    for (int32_t count : {0, -1}) {
      GFXFill(one.data(), 3, count);
      EXPECT_EQ(one, (Pixels{9, 7}));
    }
  }
}

TEST_F(Constant, PsetByModeAndPath) {
  // Byte 3 tells the paths apart: with MMX an add takes it from 0x10 to 0x11 and a subtract down
  // to 0, without MMX both leave it at 0x10. A fill replaces all four bytes either way.
  // GFXMODE_ADDS leaves the pixel as it was, just like the unknown modes 7 and -1.
  struct Case {
    int32_t mode;
    bool mmx;
    uint32_t color, pixel, want;
  } cases[] = {
      {GFXMODE_ADD, true, 0x01202020, 0x10F0F0F0, 0x11FFFFFF},
      {GFXMODE_ADD, false, 0x01202020, 0x10F0F0F0, 0x10FFFFFF},
      {GFXMODE_SUB, true, 0x20202020, 0x10F0F010, 0x00D0D000},
      {GFXMODE_SUB, false, 0x20202020, 0x10F0F010, 0x10D0D000},
      {GFXMODE_FILL, false, 0xAABBCCDD, 0x12345678, 0xAABBCCDD},
      {GFXMODE_FILL, true, 0xAABBCCDD, 0x12345678, 0xAABBCCDD},
      {GFXMODE_ADDS, true, 0x01010101, 0x12345678, 0x12345678},
      {7, false, 0x01010101, 0x12345678, 0x12345678},
      {-1, true, 0x01010101, 0x12345678, 0x12345678},
  };
  for (const auto& c : cases) {
    GFXEnableMMX(c.mmx);
    uint32_t p = c.pixel;
    GFXPset(&p, c.color, c.mode);
    EXPECT_EQ(hex(p), hex(c.want)) << "mode " << c.mode << " mmx " << c.mmx;
  }
}

}  // namespace
}  // namespace gfxtest
