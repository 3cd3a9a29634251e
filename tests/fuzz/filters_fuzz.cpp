// SPDX-License-Identifier: MIT
// Monotone, blur and the three noise functions on every path: spans and
// images of any size, in place or apart, rand scripted row by row and its
// draws counted.
#include "harness.h"

namespace {

using namespace fuzz;

void monotone(Input& in) {
  ctx.start("GFXMonotone");
  Fill fill(in.u32());
  const Paths p = set_switches(in);
  const int32_t count = in.u8() < 16 ? in.in(-3, 0) : in.size(0, 40, 3000);
  const uint32_t level = in.flag() ? uint32_t(in.in(0, 300)) : in.value();
  // Buffers are 64-byte aligned and a pixel is 4 bytes, so a start of 8 to 11 puts the span at
  // byte 32, 36, 40 or 44, which covers each pixel position within a 16-byte block.
  const long long at = 8 + in.in(0, 3);
  ctx.add("count", count);
  ctx.add("level", level);
  ctx.add("at", at);

  // At least 8 guard pixels stay on either side: at = 10 and count = 5 make 23 elements, with 10
  // to 14 open. A negative count is clamped here and opens nothing in pixels().
  Buffer<uint32_t> mem(size_t(at + std::max(count, 0) + 8));
  fill_buffer(mem, fill);
  Pixels want = mem.snapshot();
  Mmx got;
  {
    Fence fence(mem, {pixels(at, count)});
    uint32_t* px = mem.data() + at;
    got = probe([&] { GFXMonotone(px, level, count); });
  }
  // SSE wins when both switches are on; MMX decides only without it.
  const model::Path path = p.sse ? model::Path::Sse : p.mmx ? model::Path::Mmx : model::Path::Plain;
  model::monotone(want, at, level, count, path);
  expect_same(mem.snapshot(), want, "pixels");
  expect_mmx(got, p.sse || p.mmx ? always() : Mmx::Kept);
  expect_after(p);
}

// An image of width x height pixels at `src`, and `dst` on it or after it.
struct Image {
  int32_t width, height;
  long long n, src, dst;
};

Image image(Input& in, int32_t minWidth, int32_t maxHeight) {
  Image im;
  im.width = in.size(minWidth, 30, 300);
  im.height = in.u8() < 8 ? in.in(maxHeight, maxHeight + 900) : in.in(-1, 9);
  // Each factor is clamped before multiplying, or a width and a height of -1 would count as one
  // pixel.
  im.n = (long long)std::max(im.width, 0) * std::max(im.height, 0);
  im.src = 8 + in.in(0, 3);
  // Either exactly in place or wholly after the source, never partly over it: src = 8 and n = 20
  // give dst = 8 or 28 to 37.
  im.dst = in.u8() < 80 ? im.src : im.src + im.n + in.in(0, 9);
  ctx.add("width", im.width);
  ctx.add("height", im.height);
  ctx.add("src", im.src);
  ctx.add("dst", im.dst);
  return im;
}

void blur(Input& in) {
  ctx.start("GFXBlur");
  Fill fill(in.u32());
  const Paths p = set_switches(in);
  const Image im = image(in, 0, 40);
  Buffer<uint32_t> mem(size_t(im.dst + im.n + 8));
  fill_buffer(mem, fill);
  Pixels want = mem.snapshot();
  Mmx got;
  {
    // Every neighbour read lies in the image; only rows 1 to height - 2 are written.
    Ranges open = {pixels(im.src, im.n)};
    // Width 5 and height 4 open 10 pixels from dst + 5. In place, the source range already opens
    // the whole image, so there only the comparison shows a write to the first or last row.
    if (im.height >= 3) open.push_back(pixels(im.dst + im.width, im.n - 2LL * im.width));
    Fence fence(mem, open);
    uint32_t* d = mem.data() + im.dst;
    const uint32_t* s = mem.data() + im.src;
    got = probe([&] { GFXBlur(d, s, im.width, im.height); });
  }
  model::blur(want, im.dst, im.src, im.width, im.height, p.mmx);
  expect_same(mem.snapshot(), want, "pixels");
  expect_mmx(got, p.mmx ? unless_locked(p) : Mmx::Kept);
  expect_after(p);
}

// Half the picks lie in -2 to width + 2, so slice noise of width 10 can get both 10, the last
// amplitude that runs, and 11, the first that does not.
int32_t amplitude(Input& in, int32_t width) {
  switch (in.u8() % 4) {
    case 0: return int32_t(in.value());
    case 1: return in.in(-2, 300);
    default: return in.in(-2, std::max(width, 0) + 2);
  }
}

void noise(Input& in, bool subtract) {
  ctx.start(subtract ? "GFXSubNoise" : "GFXAddNoise");
  Fill fill(in.u32());
  const Paths p = set_switches(in);
  const Image im = image(in, -1, 4097);  // taller than any table of per-row values
  const int32_t amp = amplitude(in, 255);
  ctx.add("amplitude", amp);
  Buffer<uint32_t> mem(size_t(im.dst + im.n + 8));
  fill_buffer(mem, fill);
  // Must come after set_switches, which installs an empty script and resets the draw count. One
  // value is scripted per row.
  const std::vector<int> values = script_rand(fill, std::max(im.height, 0));
  Pixels want = mem.snapshot();
  Mmx got;
  {
    Fence fence(mem, {pixels(im.src, im.n), pixels(im.dst, im.n)});
    uint32_t* d = mem.data() + im.dst;
    const uint32_t* s = mem.data() + im.src;
    got = probe([&] {
      if (subtract)
        GFXSubNoise(d, s, amp, im.width, im.height);
      else
        GFXAddNoise(d, s, amp, im.width, im.height);
    });
  }
  // Without MMX or with amplitude 0 no rand draw is due. Otherwise each row owes one even when the
  // width is 0 or -1: height 7 still means 7 draws.
  const bool runs = p.mmx && amp != 0;
  model::noise(want, im.dst, im.src, subtract, amp, im.width, im.height, values, p.mmx);
  expect_same(mem.snapshot(), want, "pixels");
  expect_mmx(got, runs ? always() : Mmx::Kept);
  expect_after(p, runs ? std::max(im.height, 0) : 0);
}

void slice_noise(Input& in) {
  ctx.start("GFXAddSliceNoise");
  Fill fill(in.u32());
  const Paths p = set_switches(in);
  const int32_t width = in.size(1, 30, 300);
  const int32_t height = in.u8() < 8 ? in.in(600, 900) : in.in(-1, 10);
  const int32_t amp = amplitude(in, width);
  const long long at = 8 + in.in(0, 3), n = (long long)width * std::max(height, 0);
  ctx.add("width", width);
  ctx.add("height", height);
  ctx.add("amplitude", amp);
  ctx.add("at", at);
  Buffer<uint32_t> mem(size_t(at + n + 8));
  fill_buffer(mem, fill);
  const std::vector<int> values = script_rand(fill, std::max(height, 0));
  Pixels want = mem.snapshot();
  Mmx got;
  {
    Fence fence(mem, {pixels(at, n)});
    uint32_t* px = mem.data() + at;
    got = probe([&] { GFXAddSliceNoise(px, amp, width, height); });
  }
  // The switches play no part here: the amplitude alone decides whether each row draws once, and
  // one outside 1 to width draws nothing.
  const bool runs = amp >= 1 && amp <= width;
  model::slice_noise(want, at, amp, width, height, values);
  expect_same(mem.snapshot(), want, "pixels");
  expect_mmx_through_allocator(got, Mmx::Kept);  // no path of it is wide
  expect_after(p, runs ? std::max(height, 0) : 0);
}

void one_call(Input& in) {
  switch (in.u8() % 5) {
    case 0: monotone(in); break;
    case 1: blur(in); break;
    case 2: noise(in, false); break;
    case 3: noise(in, true); break;
    default: slice_noise(in); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return run_calls(data, size, one_call);
}
