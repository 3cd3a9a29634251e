// SPDX-License-Identifier: MIT
// Block copies, the table remap, displacement, the 24-bit packing and the
// colour decode on every path, at any byte alignment and with strides of
// either sign.
#include "harness.h"

namespace {

using namespace fuzz;

void fill_bytes(Buffer<uint8_t>& b, Fill& f) { fill_buffer(b, f); }

// One first byte in sixteen (below 16 of 256) gives a count from -4 to 0, so empty and negative
// counts keep turning up; otherwise the size is drawn up to `large`.
int32_t count_of(Input& in, int32_t large) {
  return in.u8() < 16 ? in.in(-4, 0) : in.size(0, 40, large);
}

// The pattern the other buffer tests follow: draw the arguments, fill the memory, snapshot it,
// make the call inside a fence, then run the model on the snapshot. The whole buffer is compared,
// so a write outside the destination shows as well as a wrong pixel.
void blit(Input& in) {
  ctx.start("GFXSIMDBlit");
  Fill fill(in.u32());
  const Paths p = set_switches(in);
  const int32_t count = count_of(in, 100000);  // now and then past the caches
  // Offsets and buffer sizes use the clamped n, while the call and the model still get the raw
  // count, negative or not.
  const long long n = std::max(count, 0);
  const long long src = 16 + in.in(0, 15);
  // The blocks are either identical or disjoint, never partly overlapping. With src 20, n 10 and a
  // gap of 0, dst is 60, the byte right after the source's last.
  const long long dst = in.u8() < 24 ? src : src + 4 * n + in.in(0, 40);  // onto itself, or apart
  ctx.add("count", count);
  ctx.add("dst", dst);
  ctx.add("src", src);
  Buffer<uint8_t> mem(size_t(std::max(src, dst) + 4 * n + 16));
  fill_bytes(mem, fill);
  // Must be taken before the call: it is the input the model starts from, and the call changes
  // mem.
  Bytes want = mem.snapshot();
  Mmx got;
  {
    Fence fence(mem, {{dst, dst + 4 * n}, {src, src + 4 * n}});
    void* d = mem.data() + dst;
    const void* s = mem.data() + src;
    got = probe(
        [&] { GFXSIMDBlit(static_cast<uint32_t*>(d), static_cast<const uint32_t*>(s), count); });
  }
  // A single row, so both strides are 0 and play no part.
  model::copy_rows(want, dst, src, count, 1, 0, 0);
  expect_same(mem.snapshot(), want, "bytes");
  expect_mmx(got, count > 0 ? always() : Mmx::Kept);
  expect_after(p);
}

void blit_rect(Input& in) {
  ctx.start("GFXSIMDBlit2");
  Fill fill(in.u32());
  const Paths p = set_switches(in);
  const int32_t width = in.u8() < 16 ? in.in(-2, 0) : in.size(1, 14, 600);
  const int32_t height = in.in(-2, 8);
  const long long w = std::max(width, 0), h = std::max(height, 0);
  // No stride is larger in size than 4 * w + 9, which `reach` below relies on. For width 10 the
  // cases give 40, then 41 to 49, then -40 to -49, then 40 or -43. Case 0 takes the raw width, so
  // width -2 gives -8.
  auto stride = [&]() -> int32_t {
    switch (in.u8() % 4) {
      case 0: return 4 * width;                      // rows without gaps
      case 1: return int32_t(4 * w) + in.in(1, 9);   // gaps
      case 2: return -int32_t(4 * w) - in.in(0, 9);  // rows at falling addresses
      default: return in.flag() ? int32_t(4 * w) : -int32_t(4 * w) - 3;
    }
  };
  const bool onto = in.u8() < 24;  // onto itself, with the same strides
  const int32_t dstStride = stride();
  const int32_t srcStride = onto || in.flag() ? dstStride : stride();
  // Room for rows of any of these strides either way from the first.
  const long long reach = (h > 0 ? (h - 1) * (4 * w + 9) : 0);
  // Starting `reach` bytes in leaves room for falling rows. With w 10 and h 3, reach is 2 * 49 =
  // 98, so dst is at least 114 and a stride of -49 puts the last row at 16 or above.
  const long long dst = 16 + reach + in.in(0, 7);
  // One reach covers destination rows that rise and the other source rows that fall, so at least
  // 16 bytes stay between the two rectangles whatever the signs of the strides.
  const long long src = onto ? dst : dst + reach + 4 * w + 16 + reach + in.in(0, 7);
  ctx.add("width", width);
  ctx.add("height", height);
  ctx.add("dstStride", dstStride);
  ctx.add("srcStride", srcStride);
  ctx.add("dst", dst);
  ctx.add("src", src);
  Buffer<uint8_t> mem(size_t(src + reach + 4 * w + 16));
  fill_bytes(mem, fill);
  Bytes want = mem.snapshot();
  Ranges open;
  // Each row is opened by itself, so the gaps between rows stay outside the open ranges.
  for (long long r = 0; r < h; ++r) {
    open.push_back({dst + r * dstStride, dst + r * dstStride + 4 * w});
    open.push_back({src + r * srcStride, src + r * srcStride + 4 * w});
  }
  Mmx got;
  {
    Fence fence(mem, open);
    void* d = mem.data() + dst;
    const void* s = mem.data() + src;
    got = probe([&] { GFXSIMDBlit2(d, s, width, height, dstStride, srcStride); });
  }
  model::copy_rows(want, dst, src, width, height, dstStride, srcStride);
  expect_same(mem.snapshot(), want, "bytes");
  // Unlike in blit, the expected MMX state does not depend on the size: an empty rectangle is held
  // to always() too.
  expect_mmx(got, always());
  expect_after(p);
}

void table(Input& in) {
  ctx.start("GFXSIMDBlitTable");
  Fill fill(in.u32());
  const Paths p = set_switches(in);
  const int32_t count = count_of(in, 5000);
  const long long n = std::max(count, 0);
  const long long src = 16 + in.in(0, 3);
  long long dst;
  switch (in.u8() % 3) {
    case 0: dst = src; break;
    // src is at least 16, so dst stays at 7 or above even nine pixels back.
    case 1: dst = src + in.in(-9, 9); break;  // just ahead sees its own writes
    default: dst = src + n + in.in(0, 9); break;
  }
  ctx.add("count", count);
  ctx.add("dst", dst);
  ctx.add("src", src);
  Buffer<uint32_t> lut(256);
  fill_buffer(lut, fill);
  Buffer<uint32_t> mem(size_t(std::max(src, dst) + n + 16));
  fill_buffer(mem, fill);
  // Serves twice: as the model's table, and as proof afterwards that the call left the table
  // alone.
  const Pixels entries = lut.snapshot();
  Pixels want = mem.snapshot();
  Mmx got;
  {
    Fence fenceTable(lut, {pixels(0, 256)});
    Fence fence(mem, {pixels(dst, n), pixels(src, n)});
    uint32_t* d = mem.data() + dst;
    const uint32_t* s = mem.data() + src;
    const uint32_t* t = lut.data();
    got = probe([&] { GFXSIMDBlitTable(d, s, t, count); });
  }
  model::blit_table(want, dst, src, entries, count);
  expect_same(mem.snapshot(), want, "pixels");
  expect_same(lut.snapshot(), entries, "table");
  expect_mmx(got, Mmx::Kept);
  expect_after(p);
}

void displace(Input& in) {
  ctx.start("GFXDisplace");
  Fill fill(in.u32());
  const Paths p = set_switches(in);
  const int32_t columns = in.u8() < 16 ? in.in(-1, 0) : in.size(1, 30, 400);
  const int32_t rows = in.in(-1, 5);
  const long long c = std::max(columns, 0), r = std::max(rows, 0);
  const int32_t dstStride = int32_t(4 * c) + in.in(0, 7);
  const int32_t signedStride = in.flag() ? dstStride : -dstStride;
  // Bytes from the start of the lowest row to the end of the highest, without the last row's gap.
  const long long span = (r > 0 ? (r - 1) * dstStride : 0) + 4 * c;
  // A falling destination starts a whole span higher. With c 10, r 3 and stride -45, span is 130,
  // dst is at least 146 and the lowest row starts at 56 or above.
  const long long dst = 16 + (signedStride < 0 ? span : 0) + in.in(0, 3);
  ctx.add("columns", columns);
  ctx.add("rows", rows);
  ctx.add("dstStride", signedStride);
  ctx.add("dst", dst);
  // The words read: any byte from base - 200 to base + 196, so no word leaves the source.
  const long long base = 216;
  Buffer<uint8_t> source(size_t(base + 200 + 16));
  fill_bytes(source, fill);
  Buffer<int32_t> offsets(size_t(c * r));
  // Offsets need not be multiples of 4, so the words are read at any alignment. The highest, 196,
  // reads up to base + 200, where the fenced range ends.
  for (size_t i = 0; i < offsets.size(); ++i) offsets[i] = int32_t(fill.u32() % 397) - 200;
  Buffer<uint8_t> out(size_t(2 * span + 32));
  fill_bytes(out, fill);
  const Bytes from = source.snapshot();
  const std::vector<int32_t> offs = offsets.snapshot();
  Bytes want = out.snapshot();
  Ranges open;
  for (long long k = 0; k < r; ++k)
    open.push_back({dst + k * signedStride, dst + k * signedStride + 4 * c});
  Mmx got;
  {
    Fence fenceSource(source, {{base - 200, base + 200}});
    Fence fenceOffsets(offsets, {{0, 4 * offsets.size()}});
    Fence fence(out, open);
    void* d = out.data() + dst;
    const uint8_t* b = source.data() + base;
    const int32_t* o = offsets.data();
    got = probe([&] { GFXDisplace(static_cast<uint32_t*>(d), b, o, columns, rows, signedStride); });
  }
  model::displace(want, dst, from, base, offs, columns, rows, signedStride);
  expect_same(out.snapshot(), want, "bytes");
  expect_same(source.snapshot(), from, "source");
  expect_mmx(got, Mmx::Kept);
  expect_after(p);
}

void rgb24(Input& in) {
  ctx.start("GFXRGB24");
  Fill fill(in.u32());
  const Paths p = set_switches(in);
  const int32_t count = in.u8() < 16 ? in.in(-2, 3) : in.size(0, 40, 2000);
  const int32_t rows = in.in(-1, 6);
  const uint32_t reserved = in.u32();
  // Whole groups of four pixels per row; the remainder is dropped from each row, not carried over.
  // Count 7 with 2 rows gives 2 groups: 8 source pixels and 24 output bytes, the second row
  // starting at source pixel 4.
  const long long groups = count >= 4 && rows > 0 ? (long long)(count / 4) * rows : 0;
  const long long dst = 16 + in.in(0, 15);
  ctx.add("count", count);
  ctx.add("rows", rows);
  ctx.add("dst", dst);
  Buffer<uint32_t> src(size_t(4 * groups));
  fill_buffer(src, fill);
  // Some runs have a clear top byte in every pixel, the others whatever the fill left there; the
  // same model must match both.
  if (in.flag())
    for (size_t i = 0; i < src.size(); ++i) src[i] &= 0x00FFFFFF;
  Buffer<uint8_t> out(size_t(dst + 12 * groups + 16));
  fill_bytes(out, fill);
  const Pixels pixelsIn = src.snapshot();
  Bytes want = out.snapshot();
  Mmx got;
  {
    Fence fenceSrc(src, {pixels(0, 4 * groups)});
    Fence fence(out, {{dst, dst + 12 * groups}});
    uint8_t* d = out.data() + dst;
    const uint32_t* s = src.data();
    // `reserved` is random and the model never sees it, so a result that depended on it would show
    // as a mismatch.
    got = probe([&] { GFXRGB24(d, s, reserved, count, rows); });
  }
  model::rgb24(want, dst, pixelsIn, count, rows);
  expect_same(out.snapshot(), want, "bytes");
  expect_same(src.snapshot(), pixelsIn, "source");
  expect_mmx(got, always());
  expect_after(p);
}

void decode(Input& in) {
  ctx.start("GFXDecodeRGB");
  const Paths p = set_switches(in);
  const uint32_t v = in.value();
  ctx.add("value", v);
  uint32_t got = 0;
  const Mmx mmx = probe([&] { got = GFXDecodeRGB(v); });
  expect(got == model::decode_rgb(v), "decoded value");
  expect_mmx(mmx, Mmx::Kept);
  expect_after(p);
}

// One byte picks the call, and the call then draws its arguments from the same input in order.
// Changing the order of the cases or of the draws changes what a saved input tests.
void one_call(Input& in) {
  switch (in.u8() % 6) {
    case 0: blit(in); break;
    case 1: blit_rect(in); break;
    case 2: table(in); break;
    case 3: displace(in); break;
    case 4: rgb24(in); break;
    default: decode(in); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return run_calls(data, size, one_call);
}
