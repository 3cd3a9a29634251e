// Block copies, remaps and conversions against the reference model, and the
// documented cases.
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
    const long long src = dst - (long long)al.first + 4LL * n + 4 * rng.in(1, 10) + (long long)al.second;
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

INSTANTIATE_TEST_SUITE_P(Transfer, TransferAt, ::testing::ValuesIn(kAlignments), alignment_name);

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
