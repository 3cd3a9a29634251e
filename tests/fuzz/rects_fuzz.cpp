// SPDX-License-Identifier: MIT
// Rectangles and axis lines in every draw mode on every path, rows counted
// from the bottom. Only the pixels the bounds name are open to the call.
#include "harness.h"

namespace {

using namespace fuzz;

enum class Prim { Rect, HLine, VLine };

void primitive(Input& in) {
  const auto prim = Prim(in.u8() % 3);
  static const char* const kNames[] = {"GFXFillRect", "GFXDrawHorizontalLine",
                                       "GFXDrawVerticalLine"};
  ctx.start(kNames[int(prim)]);
  Fill fill(in.u32());
  const Paths p = set_switches(in);
  const int32_t width = in.size(1, 40, 700), height = in.size(1, 12, 200);
  const long long guard = 8 + in.in(0, 3);
  // Column and row ranges inside the surface, now and then empty.
  const int32_t left = in.in(0, width - 1), top = in.in(0, height - 1);
  const int32_t right = in.u8() < 40 ? left - in.in(1, 3) : in.in(left, width - 1);
  const int32_t bottom = in.u8() < 40 ? top - in.in(1, 3) : in.in(top, height - 1);
  GFXRect r{left, top, right, bottom};
  // The bound an axis line does not read may be anything.
  if (prim == Prim::HLine) {
    r.top = int32_t(in.u32());
    r.bottom = in.in(0, height - 1);
  }
  if (prim == Prim::VLine) r.right = int32_t(in.u32());
  GFXSurface s;
  std::memset(&s, 0xA5, sizeof s);  // the reserved words and unread fields hold anything
  s.width = width;
  s.height = height;
  s.color = in.value();
  s.mode = in.u8() < 240 ? in.in(-1, 4) : int32_t(in.u32());
  s.color2 = in.value();
  ctx.add("width", width);
  ctx.add("height", height);
  ctx.add("left", r.left);
  ctx.add("top", r.top);
  ctx.add("right", r.right);
  ctx.add("bottom", r.bottom);
  ctx.add("mode", s.mode);
  ctx.add("color", s.color);
  ctx.add("color2", s.color2);

  Buffer<uint32_t> mem(size_t(guard + (long long)width * height + 8));
  fill_buffer(mem, fill);
  Pixels want = mem.snapshot();
  auto row_of = [&](int32_t y) { return guard + (long long)(height - 1 - y) * width; };
  Ranges open;
  switch (prim) {
    case Prim::Rect:
      for (int32_t y = r.top; y <= r.bottom; ++y)
        open.push_back(pixels(row_of(y) + r.left, r.right - r.left + 1));
      break;
    case Prim::HLine:
      open.push_back(pixels(row_of(r.bottom) + r.left, r.right - r.left + 1));
      break;
    case Prim::VLine:
      for (int32_t y = r.top; y <= r.bottom; ++y) open.push_back(pixels(row_of(y) + r.left, 1));
      break;
  }
  s.pixels = mem.data() + guard;
  const model::Surface ms{guard, width, height, s.color, s.mode, s.color2};
  const bool rows = r.bottom >= r.top, columns = r.right >= r.left;
  const bool fillMode = s.mode == GFXMODE_FILL,
             rowMode = s.mode == GFXMODE_ADD || s.mode == GFXMODE_SUB;
  Mmx got, mmx = Mmx::Kept;
  {
    Fence fence(mem, open);
    got = probe([&] {
      switch (prim) {
        case Prim::Rect: GFXFillRect(&s, &r); break;
        case Prim::HLine: GFXDrawHorizontalLine(&s, &r); break;
        case Prim::VLine: GFXDrawVerticalLine(&s, &r); break;
      }
    });
  }
  // The MMX state is the span operation's: the wide fill releases always,
  // the row operations unless locked, an empty fill and an unknown mode not
  // at all; the vertical line holds the lock over its pixels and clears it
  // once at the end.
  switch (prim) {
    case Prim::Rect:
      model::fill_rect(want, ms, r);
      if (rows && fillMode && p.mmx && columns) mmx = always();
      if (rows && (rowMode || s.mode == GFXMODE_ADDS)) mmx = unless_locked(p);
      break;
    case Prim::HLine:
      model::horizontal_line(want, ms, r);
      if (fillMode && p.mmx && columns) mmx = always();
      if (rowMode) mmx = unless_locked(p);
      break;
    case Prim::VLine:
      model::vertical_line(want, ms, r, p.mmx);
      if (p.mmx && !p.lock) mmx = Mmx::Released;
      break;
  }
  expect_same(mem.snapshot(), want, "pixels");
  expect_mmx(got, mmx);
  expect_after(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return run_calls(data, size, primitive);
}
