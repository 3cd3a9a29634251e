// SPDX-License-Identifier: MIT
// Block copies, remaps and conversions against the reference model, and the
// documented cases.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "model.h"
#include "support.h"

namespace gfxtest {
namespace {

using model::Bytes;

class Transfer : public Switches {};

Bytes random_bytes(Rng& rng, size_t n) {
  Bytes b(n);
  for (auto& v : b) v = (unsigned char)rng.u32();
  return b;
}

int32_t random_count(Rng& rng) {
  const int kind = rng.in(0, 9);
  return kind == 0 ? rng.in(-4, 0) : kind == 1 ? rng.in(41, 3000) : rng.in(0, 40);
}

// The copies take pointers of any alignment, the lookup a table of any
// alignment and the displacement a destination of any alignment: each model
// test runs with its spans at every offset from a 4-byte boundary.
class TransferAt : public Transfer, public ::testing::WithParamInterface<Alignment> {};

TEST_P(TransferAt, RunCopyMatchesModel) {
  const Alignment al = GetParam();
  Rng rng(12);
  for (int iter = 0; iter < 4000; ++iter) {
    const int32_t count = random_count(rng), n = std::max(count, 0);
    const long long dst = 4 * rng.in(1, 10) + (long long)al.first;
    const long long src =
        dst - (long long)al.first + 4LL * n + 4 * rng.in(1, 10) + (long long)al.second;
    Bytes mem = random_bytes(rng, size_t(src + 4LL * n + 40));
    Bytes want = mem;
    set_paths(rng.coin(), rng.coin(), rng.coin());
    void* d = mem.data() + dst;
    const void* s = mem.data() + src;
    GFXSIMDBlit(static_cast<uint32_t*>(d), static_cast<const uint32_t*>(s), count);
    model::copy_rows(want, dst, src, count, 1, 0, 0);
    ASSERT_TRUE(same(mem, want)) << "count " << count << " dst " << dst << " src " << src;
  }
}

TEST_P(TransferAt, RectangleCopyMatchesModel) {
  const Alignment al = GetParam();
  Rng rng(13);
  for (int iter = 0; iter < 4000; ++iter) {
    const int32_t width = rng.in(-2, 14), height = rng.in(-2, 6);
    const int32_t w = std::max(width, 0), h = std::max(height, 0);
    auto stride = [&] {
      switch (rng.in(0, 3)) {
        case 0: return 4 * width;                // rows without gaps
        case 1: return 4 * w + rng.in(1, 9);     // gaps
        case 2: return -(4 * w + rng.in(0, 9));  // rows at falling addresses
        default: return rng.coin() ? 4 * w : -4 * w - 3;
      }
    };
    int32_t dstStride = stride(), srcStride = rng.in(0, 2) ? dstStride : stride();
    const long long span = 4LL * w + (long long)std::max(h - 1, 0) * (4 * w + 9);  // any stride
    const long long dst = 40 + span + (long long)al.first;
    const long long src = dst + 2 * span + 40 + (long long)al.second;
    Bytes mem = random_bytes(rng, size_t(src + span + 80));
    Bytes want = mem;
    set_paths(rng.coin(), rng.coin(), rng.coin());
    GFXSIMDBlit2(mem.data() + dst, mem.data() + src, width, height, dstStride, srcStride);
    model::copy_rows(want, dst, src, width, height, dstStride, srcStride);
    ASSERT_TRUE(same(mem, want)) << width << "x" << height << " strides " << dstStride << ","
                                 << srcStride;
  }
}

// Copies long enough to be stored another way than short ones: runs around
// that length, and rectangles of many rows that add up to more than the
// caches hold, with gaps between the rows and rows at falling addresses.
// Every byte is copied and none around.
TEST_P(TransferAt, LongCopiesMatchModel) {
  const Alignment al = GetParam();
  Rng rng(31);
  for (const int32_t base : {131071, 131072, 300000}) {
    const int32_t count = base + rng.in(0, 19);
    const long long dst = 4 * rng.in(1, 16) + (long long)al.first;
    const long long src =
        dst - (long long)al.first + 4LL * count + 4 * rng.in(1, 16) + (long long)al.second;
    Bytes mem = random_bytes(rng, size_t(src + 4LL * count + 40));
    for (const bool sse : {false, true}) {
      set_paths(rng.coin(), sse, rng.coin());
      Bytes got = mem, want = mem;
      GFXSIMDBlit(reinterpret_cast<uint32_t*>(got.data() + dst),
                  reinterpret_cast<const uint32_t*>(got.data() + src), count);
      model::copy_rows(want, dst, src, count, 1, 0, 0);
      ASSERT_TRUE(same(got, want)) << "count " << count << " sse " << sse;
    }
  }
  for (const int32_t sign : {1, -1}) {
    const int32_t width = rng.in(1000, 1040), height = 4200;
    const int32_t dstStride = sign * (4 * width + rng.in(1, 70));
    const int32_t srcStride = sign * (4 * width + rng.in(1, 70));
    const long long span = (long long)(height - 1) * (4 * width + 70) + 4 * width;
    const long long dst = 40 + (sign < 0 ? span - 4 * width : 0) + (long long)al.first;
    const long long src = dst + span + 40 + (long long)al.second;
    Bytes mem = random_bytes(rng, size_t(src + span + 40));
    Bytes want = mem;
    set_paths(rng.coin(), rng.coin(), rng.coin());
    GFXSIMDBlit2(mem.data() + dst, mem.data() + src, width, height, dstStride, srcStride);
    model::copy_rows(want, dst, src, width, height, dstStride, srcStride);
    ASSERT_TRUE(same(mem, want)) << width << "x" << height << " strides " << dstStride << ","
                                 << srcStride;
  }
}

// Copies whose destination overlaps the source copy as if through a buffer:
// a run (streamed or not) and a rectangle of rows without gaps, which is one
// run, as a whole; other rectangles each row so, row after row. Variants by
// the destination's distance from the source, in bytes.
struct Overlap {
  const char* name;
  long long ahead;
};
const Overlap kOverlaps[] = {
    {"Same", 0},
    {"AheadOneByte", 1},
    {"AheadThreeBytes", 3},
    {"AheadOnePixel", 4},
    {"AheadOneGroup", 16},
    {"AheadThirtyThreeBytes", 33},
    {"AheadSixtyFourBytes", 64},
    {"AheadFar", 1000},
    {"BehindOneByte", -1},
    {"BehindOnePixel", -4},
    {"BehindSeventyBytes", -70},
    {"BehindFar", -1000},
};
class TransferOverlapping : public Transfer, public ::testing::WithParamInterface<Overlap> {};

TEST_P(TransferOverlapping, RunCopyMatchesModel) {
  const long long ahead = GetParam().ahead;
  Rng rng(23);
  for (int iter = 0; iter < 600; ++iter) {
    const int32_t count = rng.coin() ? rng.in(1, 40) : rng.in(41, 3000);
    const long long margin = 20, src = margin + std::max(-ahead, 0LL) + rng.in(0, 3);
    Bytes mem = random_bytes(rng, size_t(src + std::max(ahead, 0LL) + 4LL * count + margin));
    for (const bool sse : {false, true}) {
      set_paths(rng.coin(), sse, rng.coin());
      Bytes got = mem, want = mem;
      void* d = got.data() + src + ahead;
      const void* s = got.data() + src;
      GFXSIMDBlit(static_cast<uint32_t*>(d), static_cast<const uint32_t*>(s), count);
      model::move_rows(want, src + ahead, src, count, 1, 0, 0);
      ASSERT_TRUE(same(got, want)) << "count " << count << " sse " << sse;
    }
  }
}

TEST_P(TransferOverlapping, RectangleCopyAsOneRunMatchesModel) {
  const long long ahead = GetParam().ahead;
  Rng rng(24);
  for (int iter = 0; iter < 1500; ++iter) {
    const int32_t width = rng.in(1, 40), height = rng.in(1, 6), stride = 4 * width;
    const long long margin = 20, src = margin + std::max(-ahead, 0LL) + rng.in(0, 3);
    Bytes mem =
        random_bytes(rng, size_t(src + std::max(ahead, 0LL) + 4LL * width * height + margin));
    set_paths(rng.coin(), rng.coin(), rng.coin());
    Bytes want = mem;
    GFXSIMDBlit2(mem.data() + src + ahead, mem.data() + src, width, height, stride, stride);
    model::move_rows(want, src + ahead, src, width * height, 1, 0, 0);
    ASSERT_TRUE(same(mem, want)) << width << "x" << height;
  }
}

TEST_P(TransferOverlapping, RectangleCopyRowByRowMatchesModel) {
  const long long ahead = GetParam().ahead;
  Rng rng(25);
  for (int iter = 0; iter < 1500; ++iter) {
    const int32_t width = rng.in(1, 40), height = rng.in(1, 6);
    const int32_t sign = rng.coin() ? 1 : -1;  // both sides' rows rise or fall
    const int32_t dstStride = sign * (4 * width + rng.in(1, 9));
    const int32_t srcStride = rng.coin() ? dstStride : sign * (4 * width + rng.in(1, 9));
    const long long span = (long long)(height - 1) * (4 * width + 9) + 4 * width;
    const long long margin = 20;
    const long long src =
        margin + std::max(-ahead, 0LL) + (sign < 0 ? span - 4 * width : 0) + rng.in(0, 3);
    Bytes mem = random_bytes(rng, size_t(src + std::max(ahead, 0LL) + span + margin + 4));
    set_paths(rng.coin(), rng.coin(), rng.coin());
    Bytes want = mem;
    GFXSIMDBlit2(mem.data() + src + ahead, mem.data() + src, width, height, dstStride, srcStride);
    model::move_rows(want, src + ahead, src, width, height, dstStride, srcStride);
    ASSERT_TRUE(same(mem, want)) << width << "x" << height << " strides " << dstStride << ","
                                 << srcStride;
  }
}

// A long run and a large rectangle over their own source: the run as if
// through a buffer, the rectangle each row so, row after row, whether a row
// overlaps its own source or the rows still to come.
TEST_P(TransferOverlapping, LongCopiesMatchModel) {
  const long long ahead = GetParam().ahead;
  Rng rng(26);
  const long long margin = 20;
  {
    const int32_t count = 131072 + rng.in(0, 9);
    const long long src = margin + std::max(-ahead, 0LL) + rng.in(0, 3);
    Bytes mem = random_bytes(rng, size_t(src + std::max(ahead, 0LL) + 4LL * count + margin));
    for (const bool sse : {false, true}) {
      set_paths(rng.coin(), sse, rng.coin());
      Bytes got = mem, want = mem;
      GFXSIMDBlit(reinterpret_cast<uint32_t*>(got.data() + src + ahead),
                  reinterpret_cast<const uint32_t*>(got.data() + src), count);
      model::move_rows(want, src + ahead, src, count, 1, 0, 0);
      ASSERT_TRUE(same(got, want)) << "count " << count << " sse " << sse;
    }
  }
  const int32_t width = 1000, height = 4200, stride = 4 * width + 8;
  const long long span = (long long)(height - 1) * stride + 4 * width;
  const long long src = margin + std::max(-ahead, 0LL) + rng.in(0, 3);
  Bytes mem = random_bytes(rng, size_t(src + std::max(ahead, 0LL) + span + margin));
  set_paths(rng.coin(), rng.coin(), rng.coin());
  Bytes want = mem;
  GFXSIMDBlit2(mem.data() + src + ahead, mem.data() + src, width, height, stride, stride);
  model::move_rows(want, src + ahead, src, width, height, stride, stride);
  ASSERT_TRUE(same(mem, want)) << "strides " << stride;
}

INSTANTIATE_TEST_SUITE_P(Transfer, TransferOverlapping, ::testing::ValuesIn(kOverlaps),
                         variant_name<Overlap>);

TEST_F(Transfer, RectangleCopyDocumentedCases) {
  Bytes src(60);
  for (size_t i = 0; i < src.size(); ++i) src[i] = (unsigned char)(i + 1);
  // Both strides 20: all 60 bytes.
  Bytes dst(80, 0);
  GFXSIMDBlit2(dst.data(), src.data(), 5, 3, 20, 20);
  EXPECT_TRUE(std::equal(src.begin(), src.end(), dst.begin()));
  EXPECT_EQ(dst[60], 0);
  // Destination stride 24: three rows of 20 bytes, 4 untouched bytes after each.
  std::fill(dst.begin(), dst.end(), 0);
  GFXSIMDBlit2(dst.data(), src.data(), 5, 3, 24, 20);
  for (int r = 0; r < 3; ++r)
    for (int b = 0; b < 24; ++b)
      EXPECT_EQ(dst[size_t(24 * r + b)], b < 20 ? src[size_t(20 * r + b)] : 0) << r << " " << b;
  // Both negative: nothing.
  std::fill(dst.begin(), dst.end(), 0);
  GFXSIMDBlit2(dst.data() + 40, src.data() + 40, -1, -1, -4, -4);
  EXPECT_EQ(dst, Bytes(80, 0));
}

TEST_P(TransferAt, TableLookupMatchesModel) {
  const Alignment al = GetParam();
  Rng rng(14);
  for (int iter = 0; iter < 4000; ++iter) {
    const int32_t count = random_count(rng), n = std::max(count, 0);
    const Pixels table = rng.pixels(256);
    ByteArena table_at(table, {{0, al.second}});
    Pixels mem = rng.pixels(size_t(2 * n + 40));
    const int32_t src = rng.in(4, 12);
    int32_t dst;
    switch (rng.in(0, 2)) {
      case 0: dst = src; break;                 // in place
      case 1: dst = src + rng.in(1, 9); break;  // just ahead: sees its own writes
      default: dst = src + n + rng.in(0, 9); break;
    }
    Pixels want = mem;
    ByteArena arena(mem, {{0, al.first}});
    GFXSIMDBlitTable(arena.at(dst), arena.at(src), table_at.at(0), count);
    model::blit_table(want, dst, src, table, count);
    ASSERT_TRUE(same(arena.pixels(), want)) << "count " << count << " dst - src " << dst - src;
  }
}

TEST_F(Transfer, TableLookupDocumentedCase) {
  Pixels table(256, 0);
  table[3] = 0xCAFEF00D;
  uint32_t word = 0x12345603;
  GFXSIMDBlitTable(&word, &word, table.data(), 1);
  EXPECT_EQ(hex(word), hex(0xCAFEF00D));
}

TEST_P(TransferAt, DisplaceMatchesModel) {
  const Alignment al = GetParam();
  Rng rng(15);
  for (int iter = 0; iter < 3000; ++iter) {
    const int32_t columns = rng.in(-1, 30), rows = rng.in(-1, 5);
    const int32_t c = std::max(columns, 0), r = std::max(rows, 0);
    const Bytes in = random_bytes(rng, 400);
    const long long base = 200;  // offsets reach both sides of base, at any alignment
    std::vector<int32_t> offsets(size_t(c * r));
    for (auto& o : offsets) o = rng.in(-200, 196);
    const int32_t dstStride = rng.coin() ? 4 * c + rng.in(0, 7) : -(4 * c + rng.in(0, 7));
    const long long span = (long long)std::max(r - 1, 0) * (4 * c + 7) + 4 * c;
    const long long dst = 12 + (dstStride < 0 ? span : 0) + (long long)al.first;
    Bytes out = random_bytes(rng, size_t(2 * span + 30));
    Bytes want = out;
    void* d = out.data() + dst;
    GFXDisplace(static_cast<uint32_t*>(d), in.data() + base, offsets.data(), columns, rows,
                dstStride);
    model::displace(want, dst, in, base, offsets, columns, rows, dstStride);
    ASSERT_TRUE(same(out, want)) << columns << "x" << rows << " stride " << dstStride;
  }
}

INSTANTIATE_TEST_SUITE_P(Transfer, TransferAt, ::testing::ValuesIn(kAlignments),
                         variant_name<Alignment>);

TEST_F(Transfer, DisplaceReadsAcrossPixels) {
  const Pixels in = {0x44332211, 0x88776655, 0xCCBBAA99};
  const int32_t offsets[] = {2, -2, 0};
  uint32_t out[3];
  GFXDisplace(out, in.data() + 1, offsets, 3, 1, 12);
  EXPECT_EQ(hex(out[0]), hex(0xAA998877));  // bytes 2, 3 of base's pixel, 0, 1 of the next
  EXPECT_EQ(hex(out[1]), hex(0x66554433));  // before base
  EXPECT_EQ(hex(out[2]), hex(0x88776655));
}

TEST_F(Transfer, Rgb24MatchesModel) {
  Rng rng(16);
  for (int iter = 0; iter < 4000; ++iter) {
    const int32_t count = rng.in(-2, 30), rows = rng.in(-1, 6);
    const size_t groups = count >= 4 && rows > 0 ? size_t(count / 4 * rows) : 0;
    Pixels src = rng.pixels(groups * 4);
    if (rng.coin())
      for (auto& p : src) p &= 0x00FFFFFF;
    const long long dst = rng.in(1, 9);
    Bytes out = random_bytes(rng, groups * 12 + 20);  // everything after the last group is a guard
    Bytes want = out;
    GFXRGB24(out.data() + dst, src.data(), rng.u32(), count, rows);
    model::rgb24(want, dst, src, count, rows);
    ASSERT_TRUE(same(out, want)) << "count " << count << " rows " << rows;
  }
}

// One pack of `count` pixels a row over `rows` rows from byte `src` of a
// random buffer (with byte 3 cleared at random), the output `ahead` bytes
// from it, against the model; `slack` bytes follow what either side touches.
::testing::AssertionResult rgb24_over_itself(Rng& rng, long long src, long long ahead,
                                             int32_t count, int32_t rows, long long slack) {
  const long long groups = count / 4 * rows;
  Bytes mem = random_bytes(rng, size_t(src + std::max(16 * groups, ahead + 12 * groups) + slack));
  if (rng.coin())
    for (size_t i = 3; i < mem.size(); i += 4) mem[i] = 0;
  Bytes want = mem;
  const void* s = mem.data() + src;
  GFXRGB24(mem.data() + src + ahead, static_cast<const uint32_t*>(s), 0, count, rows);
  model::rgb24(want, src + ahead, src, count, rows);
  return same(mem, want) << "ahead " << ahead << " source at " << src << " count " << count
                         << " rows " << rows;
}

// The conversions run left to right, one group, word or pixel at a time,
// with no exemption for overlap: where the output overlaps what is still to
// be read, each read sees the writes before it, on every build.
TEST_F(Transfer, Rgb24OverlappingItsSourceMatchesModel) {
  // Destination minus source, in bytes: behind, in place, ahead by less than
  // the bytes of four groups, and beyond.
  const long long distances[] = {-24, -3, 0, 1, 3, 4, 5, 8, 12, 13, 31, 36, 48, 63, 64, 65, 100};
  Rng rng(19);
  for (const long long ahead : distances)
    for (int iter = 0; iter < 300; ++iter) {
      const int32_t count = rng.in(4, 40), rows = rng.in(1, 4);
      const long long src = 32 + rng.in(0, 3);  // any alignment
      ASSERT_TRUE(rgb24_over_itself(rng, src, ahead, count, rows, 32));
    }
  // Four groups, the output eight bytes ahead of the source.
  Bytes buf(96);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = (unsigned char)i;
  Bytes want = buf;
  GFXRGB24(buf.data() + 8, reinterpret_cast<const uint32_t*>(buf.data()), 0, 16, 1);
  model::rgb24(want, 8, 0, 16, 1);
  EXPECT_TRUE(same(buf, want));
}

// Long runs whose output starts further ahead of the source than a block of
// eight groups reads: each group moves the output 4 bytes closer, so a run
// crosses from where whole blocks may run into where they may not part way,
// at points all through a 32-byte step, from any offset in a 64-byte line;
// and long runs in place and behind.
TEST_F(Transfer, Rgb24LongRunOverlappingItsSourceMatchesModel) {
  std::vector<long long> distances = {0, -4, -13};
  for (long long step = 0; step < 8; ++step)
    for (const long long by : {-1, 0, 1, 2, 3, 4, 5, 16, 28, 31})
      distances.push_back(128 + 32 * step + by);
  Rng rng(23);
  for (const long long ahead : distances) {
    for (int iter = 0; iter < 12; ++iter) {
      const int32_t count = 4 * rng.in(8, 120) + rng.in(0, 3), rows = rng.in(1, 3);
      const long long src = 64 + rng.in(0, 63);
      ASSERT_TRUE(rgb24_over_itself(rng, src, ahead, count, rows, 64));
    }
  }
}

// Runs whose output outgrows the caches: apart from their source, after it
// or before it, at offsets all through a 32-byte step and off the 4-byte grid,
// where the output may bypass the caches; and in place, just overlapping
// the source's end, and just clear of it.
TEST_F(Transfer, Rgb24RunsLongerThanTheCachesMatchModel) {
  const int32_t count = 4100, rows = 1366;  // 1025 groups a row: over 16 MiB of output
  const long long groups = count / 4 * rows, in = 16 * groups, out = 12 * groups;
  Rng rng(29);
  for (const long long by : {0, 4, 12, 28, 2})
    ASSERT_TRUE(rgb24_over_itself(rng, 64, in + by, count, rows, 64));
  for (const long long by : {8, 20, 3})
    ASSERT_TRUE(rgb24_over_itself(rng, 64 + out + by, -(out + by), count, rows, 64));
  for (const long long ahead : {0LL, in - 4, in})
    ASSERT_TRUE(rgb24_over_itself(rng, 64, ahead, count, rows, 64));
}

TEST_F(Transfer, DisplaceFromItsOwnDestinationMatchesModel) {
  Rng rng(20);
  for (int iter = 0; iter < 6000; ++iter) {
    const int32_t columns = rng.in(1, 30), rows = rng.in(1, 4);
    const int32_t dstStride = (rng.coin() ? 1 : -1) * (4 * columns + rng.in(0, 7));
    const long long span = (long long)(rows - 1) * std::abs(dstStride) + 4 * columns;
    const long long margin = 40;
    const long long dst = margin + (dstStride < 0 ? span - 4 * columns : 0) + rng.in(0, 3);
    Bytes mem = random_bytes(rng, size_t(span + 2 * margin + 4));
    // The base inside the destination, each offset near the pixel it fills:
    // often on one of the three before it, which a group of four would not
    // yet have written.
    const long long base = dst + rng.in(-12, 12);
    std::vector<int32_t> offsets;
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < columns; ++c) {
        const long long at = dst + (long long)r * dstStride + 4 * c + rng.in(-16, 8);
        offsets.push_back(int32_t(std::clamp<long long>(at, 0, (long long)mem.size() - 4) - base));
      }
    Bytes want = mem;
    void* d = mem.data() + dst;
    GFXDisplace(static_cast<uint32_t*>(d), mem.data() + base, offsets.data(), columns, rows,
                dstStride);
    model::displace(want, dst, want, base, offsets, columns, rows, dstStride);
    ASSERT_TRUE(same(mem, want)) << columns << "x" << rows << " stride " << dstStride << " base "
                                 << base - dst;
  }
}

TEST_F(Transfer, DisplaceOverItsOwnOffsetsMatchesModel) {
  // The destination one to three words ahead of the offsets, so that each
  // offset may be a word written before it. Every word read is itself an
  // offset into the read pixels, whichever it turns out to be.
  Rng rng(21);
  for (int iter = 0; iter < 3000; ++iter) {
    const int32_t columns = rng.in(1, 30), rows = rng.in(1, 4), words = 64;
    const int32_t dstStride = 4 * columns + 4 * rng.in(0, 2);
    const long long offsets = 4LL * words, ahead = 4 * rng.in(1, 3);
    Pixels mem(size_t(words + columns * rows + 3 * dstStride / 4 * rows + 16));
    for (auto& w : mem) w = uint32_t(4 * rng.in(0, words - 1));
    Bytes bytes(mem.size() * 4);
    std::memcpy(bytes.data(), mem.data(), bytes.size());
    Bytes want = bytes;
    void* d = bytes.data() + offsets + ahead;
    const void* o = bytes.data() + offsets;
    GFXDisplace(static_cast<uint32_t*>(d), bytes.data(), static_cast<const int32_t*>(o), columns,
                rows, dstStride);
    model::displace(want, offsets + ahead, want, 0, want, offsets, columns, rows, dstStride);
    ASSERT_TRUE(same(bytes, want)) << columns << "x" << rows << " ahead " << ahead;
  }
}

TEST_F(Transfer, TableLookupFromItsOwnDestinationMatchesModel) {
  Rng rng(22);
  for (int iter = 0; iter < 4000; ++iter) {
    const int32_t count = rng.in(1, 300);
    Pixels mem = rng.pixels(size_t(3 * count + 3 * 256 + 40));
    const long long dst = 256 + 8;
    // The table anywhere from just before the destination to its last word,
    // often right on it; the source apart, or the destination itself.
    const long long table = rng.coin() ? dst : dst + rng.in(-255, count - 1);
    const long long src = rng.in(0, 3) == 0 ? dst : dst + count + 256 + rng.in(0, 9);
    Pixels want = mem;
    ByteArena arena(mem, {{0, size_t(rng.in(0, 3))}});
    GFXSIMDBlitTable(arena.at(dst), arena.at(src), arena.at(table), count);
    model::blit_table(want, dst, src, table, count);
    ASSERT_TRUE(same(arena.pixels(), want))
        << "count " << count << " table - dst " << table - dst << " src - dst " << src - dst;
  }
}

TEST_F(Transfer, Rgb24DocumentedCases) {
  const Pixels colours = {0x00332211, 0x00665544, 0x00998877, 0x00CCBBAA};
  Bytes out(16, 0xEE);
  GFXRGB24(out.data(), colours.data(), 0, 4, 1);
  EXPECT_EQ(out, (Bytes{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC,
                        0xEE, 0xEE, 0xEE, 0xEE}));
  const Pixels fourth = {0xFF000000, 0, 0, 0x80000000};
  GFXRGB24(out.data(), fourth.data(), 0, 4, 1);
  EXPECT_EQ(out, (Bytes{0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST_F(Transfer, DecodeRgb) {
  EXPECT_EQ(hex(GFXDecodeRGB(0xAABBCCDD)), hex(0x00DDCCBB));
  EXPECT_EQ(hex(GFXDecodeRGB(0x00112233)), hex(0x00332211));
  Rng rng(17);
  for (int i = 0; i < 1000; ++i) {
    const uint32_t v = rng.u32();
    EXPECT_EQ(GFXDecodeRGB(v), model::decode_rgb(v));
    EXPECT_EQ(GFXDecodeRGB(GFXDecodeRGB(v)), v & 0x00FFFFFF);
  }
}

}  // namespace
}  // namespace gfxtest
