// SPDX-License-Identifier: MIT
// The solid, antialiased and blended lines on every path, between any two
// points of a canvas whose rows run up or down in memory. Only the pixels of
// the line are open to the call.
#include "harness.h"

namespace {

using namespace fuzz;

enum class Kind { Solid, Antialiased, Blended };

void line(Input& in) {
  const auto kind = Kind(in.u8() % 3);
  static const char* const kNames[] = {"GFXDrawLine", "GFXDrawAALine", "GFXDrawLineBlend"};
  ctx.start(kNames[int(kind)]);
  Fill fill(in.u32());
  const Paths p = set_switches(in);
  const int32_t width = in.size(1, 40, 1000), height = in.size(1, 30, 300);
  // The antialiased line needs a positive row step.
  const bool down = kind != Kind::Antialiased && in.flag();
  const int32_t step = down ? -width : width;
  const long long guard = 8 + in.in(0, 3);
  const long long origin = guard + (down ? (long long)(height - 1) * width : 0);
  const GFXPoint a{in.in(0, width - 1), in.in(0, height - 1)};
  const GFXPoint b = in.u8() < 32 ? a : GFXPoint{in.in(0, width - 1), in.in(0, height - 1)};
  GFXSurface s;
  std::memset(&s, 0x5A, sizeof s);  // fields a line does not read hold anything
  s.color = in.value();
  const int32_t extra = in.in(0, 3);  // only pitch / 4, truncated toward zero, counts
  if (kind == Kind::Solid) s.pitch = down ? 4 * step - extra : 4 * step + extra;
  if (kind != Kind::Solid) s.width = step;
#ifdef GFX_CHECKED
  // The checked build reads the bounds too, and checks the end points and
  // the pitch against them.
  s.height = height;
  if (kind == Kind::Solid) s.width = width;
#endif
  if (kind == Kind::Blended) s.alpha = in.u8() < 200 ? in.in(0, 255) : int32_t(in.u32());
  ctx.add("width", width);
  ctx.add("height", height);
  ctx.add("down", down);
  ctx.add("fromX", a.x);
  ctx.add("fromY", a.y);
  ctx.add("toX", b.x);
  ctx.add("toY", b.y);
  ctx.add("color", s.color);
  if (kind == Kind::Blended) ctx.add("alpha", s.alpha);

  std::vector<model::Plot> plots;
  switch (kind) {
    case Kind::Solid:
      for (const GFXPoint& q : model::line(a, b)) plots.push_back({q.x, q.y, s.color});
      break;
    case Kind::Antialiased: plots = model::aa_line(a, b, s.color); break;
    case Kind::Blended:
      for (const GFXPoint& q : model::blend_line(a, b)) plots.push_back({q.x, q.y, 0});
      break;
  }
  // The second pixel of an antialiased step lies one row or column beyond
  // the tracked one; a line that would leave the canvas is not the caller's
  // to draw.
  for (const auto& q : plots)
    if (q.x < 0 || q.x >= width || q.y < 0 || q.y >= height) return;

  Buffer<uint32_t> mem(size_t(guard + (long long)width * height + 8));
  fill_buffer(mem, fill);
  Pixels want = mem.snapshot();
  auto at = [&](int32_t x, int32_t y) { return origin + (long long)y * step + x; };
  Ranges open;
  for (const auto& q : plots) open.push_back(pixels(at(q.x, q.y), 1));
  for (const auto& q : plots) {
    uint32_t& px = want[size_t(at(q.x, q.y))];
    px = kind == Kind::Blended ? model::blend_mix(px, s.color, s.alpha) : q.value;
  }
  s.pixels = mem.data() + origin;
  int32_t result = 0;
  Mmx got;
  {
    Fence fence(mem, open);
    got = probe([&] {
      switch (kind) {
        case Kind::Solid: result = GFXDrawLine(&s, &a, &b); break;
        case Kind::Antialiased: result = GFXDrawAALine(&s, &a, &b); break;
        case Kind::Blended: result = GFXDrawLineBlend(&s, &a, &b); break;
      }
    });
  }
  expect(result == 1, "result");
  expect_same(mem.snapshot(), want, "pixels");
  expect_mmx(got, kind == Kind::Blended ? always() : Mmx::Kept);
  expect_after(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return run_calls(data, size, line);
}
