// SPDX-License-Identifier: MIT
// Buffer-to-buffer arithmetic and the weighted blend against the reference
// model on every path, and the documented cases.
#include <cstring>

#include "model.h"
#include "support.h"

namespace gfxtest {
namespace {

using model::BufferOp;

// Fixture for the tests without parameters. They change the library's path switches, so each sets
// the ones it relies on before its first drawing call.
class Buffers : public Switches {};

// Gives the six operations one signature, so a test can loop over them and pass the same arguments
// to model::buffer. The factor reaches only AddScaled and Scale. Scale has two entry points that
// must agree with one model, and the parity of count picks between them: 5 goes to GFXWhiten, 4 to
// GFXBlacken.
void call_buffer(BufferOp op, uint32_t* dst, const uint32_t* src, uint32_t factor, int32_t count) {
  switch (op) {
    case BufferOp::Add: GFXAddBMP(dst, src, count); break;
    case BufferOp::Sub: GFXSubBMP(dst, src, count); break;
    case BufferOp::ReverseSub: GFXXSubBMP(dst, src, count); break;
    case BufferOp::AddScaled: GFXAddBMPScaling(dst, src, factor, count); break;
    case BufferOp::Scale:
      if (count % 2)
        GFXWhiten(dst, src, factor, count);
      else
        GFXBlacken(dst, src, factor, count);
      break;
    case BufferOp::Overlay: GFXOverlay(dst, src, count); break;
  }
}

// Mostly short counts, where the leftover pixels after the last whole group matter most, with an
// occasional long run or a count of zero or below. Callers must clamp the result before sizing
// memory with it.
int32_t random_count(Rng& rng) {
  const int kind = rng.in(0, 9);
  return kind == 0 ? rng.in(-3, 0) : kind == 1 ? rng.in(41, 2000) : rng.in(0, 40);
}

// Every pointer may have any byte alignment: each model test runs with its
// spans at every offset from a 4-byte boundary.
class BuffersAt : public Switches, public ::testing::WithParamInterface<Alignment> {};

TEST_P(BuffersAt, MatchModelOnEveryPath) {
  const Alignment al = GetParam();
  Rng rng(9);
  for (int iter = 0; iter < 8000; ++iter) {
    // Cycles through the operations in turn, which relies on BufferOp having six values numbered
    // from 0.
    const auto op = BufferOp(iter % 6);
    // The raw count goes to the library and the model, so both have to cope with a negative one.
    // The clamped n is used for the layout only.
    const int32_t count = random_count(rng), n = std::max(count, 0);
    const int32_t guard = rng.in(5, 12);  // varies the alignment
    Pixels mem = rng.pixels(size_t(2 * n + 3 * guard));
    // Overlay's colour key: plenty of zero pixels, and some with only byte 3 set.
    if (op == BufferOp::Overlay)
      for (auto& p : mem) p = rng.coin() ? 0 : rng.coin() ? 0x01000000 : p;
    // The memory is guard, span, guard, span, guard. With guard 5 and n 10, dst covers pixels 5 to
    // 14, src covers 20 to 29, and the total is 35. Half the runs use one span for both.
    const int32_t dst = guard, src = rng.coin() ? dst : 2 * guard + n;
    const uint32_t factor = rng.pixel();
    const bool mmx = rng.coin();
    set_paths(mmx, rng.coin(), rng.coin());
    Pixels want = mem;
    // The second alignment begins in the middle of the guard between the spans, so neither span
    // straddles the change. With guard 5 and n 10 that is pixel 17, inside the guard at 15 to 19.
    ByteArena arena(mem, {{0, al.first}, {size_t(guard + n + guard / 2), al.second}});
    call_buffer(op, arena.at(dst), arena.at(src), factor, count);
    model::buffer(want, dst, src, op, factor, count, mmx);
    // Compares all the memory, not just the destination, so a write into a guard or into a
    // separate source fails as well.
    ASSERT_TRUE(same(arena.pixels(), want)) << "op " << int(op) << " count " << count << " mmx "
                                            << mmx << (src == dst ? " in place" : "");
    ASSERT_TRUE(arena.padding_intact());
  }
}

TEST_P(BuffersAt, BlendMatchesModelOnEveryPath) {
  const Alignment al = GetParam();
  Rng rng(10);
  for (int iter = 0; iter < 6000; ++iter) {
    const int32_t count = random_count(rng), n = std::max(count, 0);
    const int32_t guard = rng.in(5, 12);
    Pixels mem = rng.pixels(size_t(3 * n + 4 * guard));
    // Three spans with four guards around them. With guard 5 and n 10 they start at 5, 20 and 35
    // in a memory of 50 pixels.
    const int32_t a = guard, b = 2 * guard + n, other = 3 * guard + 2 * n;
    int32_t dst;
    // The destination is one of the two source spans in some runs and the third span in the rest,
    // so blending in place is covered for either source.
    switch (rng.in(0, 3)) {
      case 0: dst = a; break;
      case 1: dst = b; break;
      default: dst = other; break;
    }
    const int32_t srcB = rng.in(0, 4) == 0 ? a : b;  // both sources the same span
    // The model is given what set_paths returns for sse, not the value drawn for it, because the
    // number of pixels reached depends on the path in effect.
    const bool mmx = rng.coin(), sse = set_paths(mmx, rng.coin(), rng.coin());
    const uint32_t wa = rng.pixel(), wb = rng.pixel();
    Pixels want = mem;
    ByteArena arena(mem, {{0, al.first},
                          {size_t(a + n + guard / 2), al.second},
                          {size_t(b + n + guard / 2), al.third}});
    GFXBlendBMP(arena.at(dst), arena.at(a), arena.at(srcB), wa, wb, count);
    model::blend(want, dst, a, srcB, wa, wb, count, mmx, sse);
    ASSERT_TRUE(same(arena.pixels(), want))
        << "count " << count << " mmx " << mmx << " sse " << sse;
    ASSERT_TRUE(arena.padding_intact());
  }
}

INSTANTIATE_TEST_SUITE_P(Buffers, BuffersAt, ::testing::ValuesIn(kAlignments),
                         variant_name<Alignment>);

// Spans whose destination is 16 MiB or more are written around the caches,
// shorter ones with ordinary stores. Variants by where the destination lies
// from its source, in pixels: apart, the same span, or overlapping behind
// or ahead of it, where the pixels read were written a few lanes before.
struct LongSpan {
  const char* name;
  // kApart is a marker to compare against, never a distance to add. The test turns it into a real
  // offset of its own.
  int32_t ahead;  // destination minus source; kApart for separate spans
};
constexpr int32_t kApart = 1 << 30;
const LongSpan kLongSpans[] = {
    {"Apart", kApart}, {"InPlace", 0}, {"BehindThree", -3}, {"AheadTwenty", 20}, {"AheadFar", 1000},
};
class LongSpans : public Switches, public ::testing::WithParamInterface<LongSpan> {};

TEST_P(LongSpans, MatchModel) {
  const int32_t ahead = GetParam().ahead;
  Rng rng(27);
  // The two counts lie on either side of 16 MiB: 4194309 pixels are 20 bytes over it and 4194302
  // are 8 bytes under. One is odd and one even, so Scale runs GFXWhiten on the long span and
  // GFXBlacken on the short one.
  for (const int32_t count : {(16 << 20) / 4 + 5, (16 << 20) / 4 - 2}) {
    const int32_t guard = 8 + rng.in(0, 7), far = ahead == kApart ? count + 8 : 0;
    // A destination behind its source would start inside the leading guard, so the source moves up
    // by the same distance. With ahead -3, src is guard + 3 and dst is guard.
    const int32_t src = guard + (ahead == kApart ? 0 : std::max(-ahead, 0));
    const int32_t dst = ahead == kApart ? src + far : src + ahead;
    Pixels mem = rng.pixels(size_t(std::max(src, dst) + count + guard));
    for (const auto op : {BufferOp::Add, BufferOp::Scale, BufferOp::Overlay}) {
      // Zeroes every third pixel so that the key is met often. Overlay must stay last in the list,
      // since this changes mem itself and the other operations would otherwise start from it too.
      if (op == BufferOp::Overlay)
        for (size_t i = 0; i < mem.size(); i += 3) mem[i] = 0;
      set_paths(true, rng.coin(), rng.coin());
      Pixels got = mem, want = mem;
      const uint32_t factor = rng.pixel();
      call_buffer(op, got.data() + dst, got.data() + src, factor, count);
      model::buffer(want, dst, src, op, factor, count, true);
      ASSERT_TRUE(same(got, want)) << "op " << int(op) << " count " << count;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Buffers, LongSpans, ::testing::ValuesIn(kLongSpans),
                         variant_name<LongSpan>);

// Long blends: destinations of 1 MiB and more are written with streaming
// stores, single pixels up to the first aligned group; below that size with
// ordinary ones. Variants by size, by where the destination lies from a
// 64-byte boundary, and by whether it is one of the sources.
constexpr int32_t kStreamPixels = (1 << 20) / 4;
// One row of the long blend table. The count leaves different remainders after groups of four and
// of two, so the unblended tail is checked as well.
struct LongBlend {
  const char* name;
  int32_t count;
  size_t dstOffset;  // bytes past a 64-byte boundary
  int inPlace;       // 0: apart, 1: dst is srcA, 2: dst is both sources
};
const LongBlend kLongBlends[] = {
    {"AboveStreamingThreshold", kStreamPixels + 7, 0, 0},
    {"AboveStreamingThresholdOnePixelIn", kStreamPixels + 5, 4, 0},
    {"AboveStreamingThresholdSevenPixelsIn", kStreamPixels + 6, 28, 0},
    {"AboveStreamingThresholdUnaligned1", kStreamPixels + 3, 1, 0},
    {"AboveStreamingThresholdUnaligned2", kStreamPixels + 4, 2, 0},
    {"AboveStreamingThresholdUnaligned3", kStreamPixels + 1, 3, 0},
    {"AboveStreamingThresholdInPlace", kStreamPixels + 2, 12, 1},
    {"AboveStreamingThresholdInPlaceBoth", kStreamPixels + 9, 1, 2},
    {"AtStreamingThreshold", kStreamPixels, 8, 0},
    {"JustBelowStreamingThreshold", kStreamPixels - 1, 8, 0},
};
class LongBlends : public Switches, public ::testing::WithParamInterface<LongBlend> {};

TEST_P(LongBlends, MatchModelOnBothPaths) {
  const LongBlend v = GetParam();
  const size_t n = size_t(v.count);
  Rng rng(26);
  const Pixels a = rng.pixels(n), b = rng.pixels(n), old = rng.pixels(n);
  // Three spans, 64 bytes apart past each other's end, in one byte buffer.
  std::vector<unsigned char> bytes(3 * (4 * n + 64) + 192, 0x5A);
  // Distance from the start of the vector to a 64-byte boundary, at least 64 so that the byte
  // before the destination exists. If the data starts 16 bytes past a boundary, this is 64 + 48 =
  // 112, and 16 + 112 is a multiple of 64.
  const auto first = 64 + (64 - reinterpret_cast<uintptr_t>(bytes.data()) % 64) % 64;
  // The sources get byte alignments different from the destination's. With dstOffset 4 they start
  // 1 and 2 bytes past a 4-byte boundary.
  unsigned char* const at[3] = {bytes.data() + first + v.dstOffset,
                                bytes.data() + first + (4 * n + 64) + (v.dstOffset + 1) % 4,
                                bytes.data() + first + 2 * (4 * n + 64) + (v.dstOffset + 2) % 4};
  // The weights differ from byte to byte, so a channel weighted with another channel's byte, or
  // the two weights swapped, gives a different result.
  const uint32_t wa = 0x80FF4010, wb = 0x7F00C0EF;
  for (const bool sse : {true, false}) {
    if (sse && !host_has_sse()) continue;
    // Refilled for each path, because the blend overwrites the first span. Apart, the spans hold
    // old, a and b; in place, the first holds a and the second b. The source pointers below follow
    // the same arrangement.
    std::memcpy(at[0], (v.inPlace ? a : old).data(), 4 * n);
    std::memcpy(at[1], (v.inPlace ? b : a).data(), 4 * n);
    std::memcpy(at[2], b.data(), 4 * n);
    set_paths(!sse, sse, false);
    void* dst = at[0];
    const void* srcA = at[v.inPlace ? 0 : 1];
    const void* srcB = at[v.inPlace == 2 ? 0 : v.inPlace == 1 ? 1 : 2];
    const Pixels& wantB = v.inPlace == 2 ? a : b;
    GFXBlendBMP(static_cast<uint32_t*>(dst), static_cast<const uint32_t*>(srcA),
                static_cast<const uint32_t*>(srcB), wa, wb, v.count);
    // The SSE path blends whole groups of four and the MMX path whole pairs; pixels past that keep
    // what they held. For 262151 pixels the reach is 262148 with SSE and 262150 without.
    const size_t reach = sse ? n / 4 * 4 : n / 2 * 2;
    for (size_t i = 0; i < n; ++i) {
      uint32_t got;
      // The destination may start at any byte, so pixels are copied out instead of being read
      // through a uint32_t pointer.
      std::memcpy(&got, at[0] + 4 * i, 4);
      const uint32_t want =
          i < reach ? model::blend_pixel(a[i], wantB[i], wa, wb) : (v.inPlace ? a : old)[i];
      ASSERT_EQ(hex(got), hex(want)) << "pixel " << i << " sse " << sse;
    }
    // Nothing written around the destination.
    ASSERT_EQ(at[0][-1], 0x5A);
    // The gap up to the next span still holds the fill value, so a group written past the end
    // shows up here.
    for (const unsigned char* p = at[0] + 4 * n; p < at[1]; ++p) ASSERT_EQ(*p, 0x5A);
  }
}

INSTANTIATE_TEST_SUITE_P(Buffers, LongBlends, ::testing::ValuesIn(kLongBlends),
                         variant_name<LongBlend>);

// A destination one pixel ahead of a source sees the pixels it has just
// written, pair after pair, on either side of the streaming threshold.
TEST_F(Buffers, BlendOnePixelAheadOfItsSourceGoesPairByPair) {
  // Both counts are multiples of four, one just under 1 MiB and one just over. Either path
  // therefore reaches every pixel and the expected result needs no tail.
  for (const int32_t count : {kStreamPixels - 4, kStreamPixels + 8}) {
    const size_t n = size_t(count);
    Rng rng(27);
    const Pixels start = rng.pixels(n + 1), b = rng.pixels(n);
    const uint32_t wa = 0x80FF4010, wb = 0x7F00C0EF;
    for (const bool sse : {true, false}) {
      if (sse && !host_has_sse()) continue;
      Pixels got = start, want = start;
      set_paths(!sse, sse, false);
      GFXBlendBMP(got.data() + 1, got.data(), b.data(), wa, wb, count);
      for (size_t i = 0; i + 1 < n; i += 2) {
        // Both source pixels are read before either result is stored, since want[i + 1] is a
        // source and a destination in the same step. The first pair writes pixels 1 and 2, and the
        // next pair reads the new pixel 2. The SSE path must give this result too, although it
        // stops at groups of four.
        const uint32_t a0 = want[i], a1 = want[i + 1];
        want[i + 1] = model::blend_pixel(a0, b[i], wa, wb);
        want[i + 2] = model::blend_pixel(a1, b[i + 1], wa, wb);
      }
      // Starts at pixel 0, which lies before the destination and must be unchanged.
      for (size_t i = 0; i <= n; ++i)
        ASSERT_EQ(hex(got[i]), hex(want[i]))
            << "pixel " << i << " count " << count << " sse " << sse;
    }
  }
}

// The plain add and subtract go one pixel at a time: a destination a few
// pixels ahead of its source reads, through the source, the pixels it has
// just written.
TEST_F(Buffers, PlainPathAheadOfItsSourceGoesPixelByPixel) {
  Rng rng(31);
  set_paths(false, false, false);
  for (const auto op : {BufferOp::Add, BufferOp::Sub, BufferOp::ReverseSub})
    for (const int32_t ahead : {1, 2, 3, 4, 5, 7, 8, 9, 12, 17})
      for (const int32_t count : {5, 37, 100}) {
        // Two spare pixels lie before the source and two after the destination's end, and the
        // comparison covers them.
        Pixels mem = rng.pixels(size_t(count + ahead + 4)), want = mem;
        call_buffer(op, mem.data() + 2 + ahead, mem.data() + 2, 0, count);
        model::buffer(want, 2 + ahead, 2, op, 0, count, false);
        ASSERT_TRUE(same(mem, want))
            << "op " << int(op) << " ahead " << ahead << " count " << count;
      }
}

TEST_F(Buffers, StreamingBlendOffThePixelGrid) {
  // A destination that is not even 4-byte aligned still gets every group.
  Rng rng(11);
  // Nine groups of four and one pixel over, so pixel 36 must keep the fill value.
  const int32_t count = 37;
  const Pixels a = rng.pixels(size_t(count)), b = rng.pixels(size_t(count));
  std::vector<unsigned char> bytes(size_t(count) * 4 + 16, 0x5A);
  GFXTEST_SKIP_UNLESS_SSE(true);
  GFXEnableSSE(1);
  for (size_t offset = 1; offset < 4; ++offset) {
    // Cleared for each offset, or results from the previous offset could pass for pixels written
    // now.
    std::fill(bytes.begin(), bytes.end(), 0x5A);
    void* dst = bytes.data() + offset;
    GFXBlendBMP(static_cast<uint32_t*>(dst), a.data(), b.data(), 0x80FF4010, 0x7F00C0EF, count);
    for (int32_t i = 0; i < count; ++i) {
      uint32_t got;
      std::memcpy(&got, bytes.data() + offset + 4 * size_t(i), 4);
      const uint32_t want =
          i < 36 ? model::blend_pixel(a[size_t(i)], b[size_t(i)], 0x80FF4010, 0x7F00C0EF)
                 : 0x5A5A5A5A;
      EXPECT_EQ(hex(got), hex(want)) << "offset " << offset << " pixel " << i;
    }
    EXPECT_EQ(bytes[offset - 1], 0x5A);
  }
}

struct OneCase {
  const char* what;
  BufferOp op;
  // The destination's starting value matters even for Scale, as that is what must remain when the
  // switch is clear.
  uint32_t factor, dst, src;
  bool mmx;
  uint32_t want;
};

TEST_F(Buffers, DocumentedPixelResults) {
  // Products are cut to their high byte: 0xFF * 0x80 >> 8 is 0x7F, and adding 0x10 gives the 0x8F
  // of the scaled add. Sub takes src from dst and ReverseSub takes dst from src, both stopping at
  // 0, so 0x50 and 0x30 give 0x20 one way and 0 the other.
  const OneCase cases[] = {
      {"wide add saturates byte 3", BufferOp::Add, 0, 0x80102030, 0x90F0F0F0, true, 0xFFFFFFFF},
      {"plain add keeps byte 3", BufferOp::Add, 0, 0x80102030, 0x90F0F0F0, false, 0x80FFFFFF},
      {"sub", BufferOp::Sub, 0, 0x50, 0x30, true, 0x20},
      {"reverse sub", BufferOp::ReverseSub, 0, 0x50, 0x30, true, 0x00},
      {"sub the other way", BufferOp::Sub, 0, 0x30, 0x50, false, 0x00},
      {"reverse sub the other way", BufferOp::ReverseSub, 0, 0x30, 0x50, false, 0x20},
      {"plain reverse sub keeps byte 3", BufferOp::ReverseSub, 0, 0x10000000, 0x20000000, false,
       0x10000000},
      {"factor 255 lowers by one", BufferOp::Scale, 0xFFFFFFFF, 0, 0xFFFFFFFF, true, 0xFEFEFEFE},
      {"factor 128 halves", BufferOp::Scale, 0x80808080, 0x12345678, 0xFF804002, true, 0x7F402001},
      {"factor byte 3 of 0 clears it", BufferOp::Scale, 0x00FFFFFF, 0, 0xFF000000, true, 0},
      {"scaled add saturates", BufferOp::AddScaled, 0x40404040, 0xF0F0F0F0, 0xFFFFFFFF, true,
       0xFFFFFFFF},
      {"scaled add rounds the scale down", BufferOp::AddScaled, 0x80808080, 0x10101010, 0xFFFFFFFF,
       true, 0x8F8F8F8F},
      {"scale, switch clear: destination kept", BufferOp::Scale, 0x80808080, 0x12345678, 0xFFFFFFFF,
       false, 0x12345678},
      {"scaled add, switch clear", BufferOp::AddScaled, 0x80808080, 0x12345678, 0xFFFFFFFF, false,
       0x12345678},
  };
  for (const auto& c : cases) {
    GFXEnableMMX(c.mmx);
    // Four pixels are a whole number of groups on every path used here, so all of them must hold
    // the result.
    Pixels dst(4, c.dst);
    const Pixels src(4, c.src);
    call_buffer(c.op, dst.data(), src.data(), c.factor, 4);
    for (uint32_t v : dst) EXPECT_EQ(hex(v), hex(c.want)) << c.what;
  }
}

TEST_F(Buffers, WhichPixelsEachPathReaches) {
  // These values make every operation in the table change a pixel it reaches: Scale gives 0x3F per
  // byte and AddScaled 0xBF. That lets the loop below tell reached pixels from untouched ones
  // without knowing the result.
  const Pixels src(7, 0x40404040);
  struct Case {
    BufferOp op;
    bool mmx;
    int32_t count;
    size_t reached;
  } cases[] = {
      {BufferOp::Add, true, 6, 4},       {BufferOp::Add, false, 6, 6},
      {BufferOp::Sub, true, 3, 0},       {BufferOp::ReverseSub, true, 7, 4},
      {BufferOp::Scale, true, 5, 4},     {BufferOp::AddScaled, true, 1, 0},
      {BufferOp::AddScaled, true, 7, 6}, {BufferOp::Overlay, false, 5, 5},
  };
  for (const auto& c : cases) {
    GFXEnableMMX(c.mmx);
    Pixels dst(7, 0x80808080);
    call_buffer(c.op, dst.data(), src.data(), 0xFFFFFFFF, c.count);
    // Runs over all seven pixels, so it also catches writes beyond count.
    for (size_t i = 0; i < dst.size(); ++i)
      EXPECT_EQ(dst[i] != 0x80808080, i < c.reached)
          << "op " << int(c.op) << " count " << c.count << " pixel " << i;
  }
}

TEST_F(Buffers, InPlace) {
  GFXEnableMMX(1);
  Pixels p(4, 0x90807060);
  GFXAddBMP(p.data(), p.data(), 4);
  // Each byte is doubled and capped: 0x90 and 0x80 become 0xFF, 0x70 becomes 0xE0 and 0x60 becomes
  // 0xC0.
  EXPECT_EQ(p, Pixels(4, 0xFFFFE0C0));
  GFXSubBMP(p.data(), p.data(), 4);
  EXPECT_EQ(p, Pixels(4, 0));
  // The subtraction left zeroes, from which the reverse one would give zero even if it did
  // nothing.
  p.assign(4, 0x90807060);
  GFXXSubBMP(p.data(), p.data(), 4);
  EXPECT_EQ(p, Pixels(4, 0));
}

TEST_F(Buffers, OverlayKeysOnTheWholePixel) {
  const Pixels src = {0x00000000, 0x01000000, 0x00000001};
  for (bool on : {false, true}) {
    set_paths(on, on, false);
    Pixels dst = {7, 7, 7};
    GFXOverlay(dst.data(), src.data(), 3);
    // Only the source pixel that is zero in all four bytes leaves the 7 in place. 0x01000000 is
    // copied although its lower three bytes are zero.
    EXPECT_EQ(dst, (Pixels{7, 0x01000000, 0x00000001}));
  }
}

TEST_F(Buffers, DocumentedBlends) {
  // Each product is cut to its high byte before the two are added. Two halves of 0xFF give 0x7F +
  // 0x7F = 0xFE, and two halves of 0x01 give 0, where adding first would give 0xFF and 0x01. The
  // sum is capped, so 0xFE + 0xFE is 0xFF. In the mixed case, 0x20 * 0xC0 gives 0x18 and 0xE0 *
  // 0x40 gives 0x38, together 0x50.
  struct Case {
    uint32_t a, b, wa, wb, want;
  } cases[] = {
      {0xFFFFFFFF, 0xFFFFFFFF, 0x80808080, 0x80808080, 0xFEFEFEFE},
      {0x01010101, 0x01010101, 0x80808080, 0x80808080, 0x00000000},
      {0xFFFFFFFF, 0x12345678, 0xFFFFFFFF, 0, 0xFEFEFEFE},
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {0xFF204080, 0x00E0C080, 0x00C04000, 0x0040C0FF, 0x0050A07F},
      {0xFFFFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF},
  };
  for (bool sse : {false, true})
    for (const auto& c : cases) {
      if (sse && !host_has_sse()) continue;
      set_paths(!sse, sse, false);
      const Pixels a(8, c.a), b(8, c.b);
      Pixels dst(8, 0x33333333);
      GFXBlendBMP(dst.data(), a.data(), b.data(), c.wa, c.wb, 8);
      EXPECT_EQ(dst, Pixels(8, c.want)) << hex(c.a) << " " << hex(c.b) << " sse " << sse;
    }
}

TEST_F(Buffers, BlendReach) {
  const Pixels a(7, 0xFFFFFFFF), b(7, 0);
  // With both switches set the SSE path is taken: a count of 3 reaches nothing, where pairs would
  // reach two pixels. With both clear the destination is left alone.
  struct Case {
    bool mmx, sse;
    int32_t count;
    size_t reached;
  } cases[] = {{false, true, 6, 4}, {true, false, 6, 6},  {true, false, 7, 6},
               {true, true, 3, 0},  {false, false, 7, 0}, {true, false, 1, 0}};
  for (const auto& c : cases) {
    if (c.sse && !host_has_sse()) continue;
    set_paths(c.mmx, c.sse, false);
    // A reached pixel becomes 0x7F in each byte, from 0xFF * 0x80 >> 8 plus nothing from the zero
    // source, which differs from the starting 0x11.
    Pixels dst(7, 0x11111111);
    GFXBlendBMP(dst.data(), a.data(), b.data(), 0x80808080, 0x80808080, c.count);
    for (size_t i = 0; i < 7; ++i)
      EXPECT_EQ(dst[i], i < c.reached ? 0x7F7F7F7Fu : 0x11111111u)
          << "mmx " << c.mmx << " sse " << c.sse << " count " << c.count << " pixel " << i;
  }
}

}  // namespace
}  // namespace gfxtest
