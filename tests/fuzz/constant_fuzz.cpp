// SPDX-License-Identifier: MIT
// Constant-colour spans and pixels, and the switches themselves: row
// operations at any row step and any shift between source and destination,
// fills, single pixels, and runs of switch calls with the release each
// clearing of the lock owes.
#include "harness.h"
#include "row_call.h"

namespace {

using namespace fuzz;
using model::RowOp;

void row_op(Input& in, RowOp op) {
  ctx.start(op == RowOp::Add ? "GFXAddValue" : op == RowOp::Sub ? "GFXSubValue" : "GFXAddsValue");
  Fill fill(in.u32());
  const Paths p = set_switches(in);
  const uint32_t count = uint32_t(in.size(0, 40, 700));
  const int32_t rows = in.in(-2, 5);
  int32_t rowStep;
  switch (in.u8() % 4) {
    case 0: rowStep = 0; break;
    case 1: rowStep = int32_t(count) + in.in(0, 5); break;
    case 2: rowStep = -int32_t(count) - in.in(0, 5); break;
    default: rowStep = in.in(-3, 3); break;  // rows that overlap
  }
  const long long back = std::max(rows - 1, 0);
  const long long reach = std::abs((long long)rowStep) * back + count;
  // Source and destination: the same, apart, or a few pixels apart either way.
  long long shift;
  switch (in.u8() % 3) {
    case 0: shift = 0; break;
    case 1: shift = reach + in.in(0, 3); break;
    default: shift = in.in(-9, 9); break;
  }
  const long long guard = 8 + in.in(0, 3);
  const long long low = guard + (rowStep < 0 ? -(long long)rowStep * back : 0);
  const long long dst = low + std::max(shift, 0LL), src = dst - shift;
  const uint32_t color = in.value(), ceiling = in.value();
  ctx.add("count", count);
  ctx.add("rowStep", rowStep);
  ctx.add("rows", rows);
  ctx.add("dst", dst);
  ctx.add("src", src);
  ctx.add("color", color);
  ctx.add("ceiling", ceiling);

  Buffer<uint32_t> mem(size_t(low + reach + std::abs(shift) + guard));
  fill_buffer(mem, fill);
  Pixels want = mem.snapshot();
  Ranges open;
  for (long long r = 0; r < rows; ++r) {
    open.push_back(pixels(dst + r * rowStep, count));
    open.push_back(pixels(src + r * rowStep, count));
  }
  Mmx got;
  {
    Fence fence(mem, open);
    uint32_t* d = mem.data() + dst;
    const uint32_t* s = mem.data() + src;
    got = probe([&] { call_row_op(op, d, s, color, ceiling, count, rowStep, rows); });
  }
  model::row_op(want, dst, src, op, color, ceiling, count, rowStep, rows);
  expect_same(mem.snapshot(), want, "pixels");
  // The row operations always take their wide path; no rows, no instruction.
  expect_mmx(got, rows > 0 ? unless_locked(p) : Mmx::Kept);
  expect_after(p);
}

void fill_and_pset(Input& in, bool pset) {
  ctx.start(pset ? "GFXPset" : "GFXFill");
  Fill fill(in.u32());
  const Paths p = set_switches(in);
  const int32_t count = pset ? 1 : in.flag() ? in.size(0, 40, 3000) : in.in(-5, 0);
  int32_t mode = in.in(-1, 4);
  if (pset && in.u8() == 0) mode = int32_t(in.u32());
  const long long at = 8 + in.in(0, 3);
  const uint32_t color = in.value();
  ctx.add("count", count);
  ctx.add("mode", mode);
  ctx.add("at", at);
  ctx.add("color", color);

  Buffer<uint32_t> mem(size_t(at + std::max(count, 0) + 8));
  fill_buffer(mem, fill);
  Pixels want = mem.snapshot();
  Mmx got;
  {
    Fence fence(mem, {pixels(at, count)});
    uint32_t* d = mem.data() + at;
    got = probe([&] {
      if (pset)
        GFXPset(d, color, mode);
      else
        GFXFill(d, color, count);
    });
  }
  Mmx mmx;
  if (pset) {
    model::pset(want[size_t(at)], color, mode, p.mmx);
    mmx = p.mmx && (mode == GFXMODE_ADD || mode == GFXMODE_SUB) ? unless_locked(p) : Mmx::Kept;
  } else {
    model::fill(want, at, color, count);
    mmx = p.mmx && count > 0 ? always() : Mmx::Kept;
  }
  expect_same(mem.snapshot(), want, "pixels");
  expect_mmx(got, mmx);
  expect_after(p);
}

// A run of switch calls with any arguments: only the low byte counts, the
// lock is not counted, and clearing a set lock with the MMX switch set
// releases the state once.
void switches(Input& in) {
  ctx.start("switch calls");
  Paths p = set_switches(in);
  for (int i = in.in(1, 6); i > 0; --i) {
    const uint8_t which = in.u8() % 3;
    const int32_t v = int32_t(in.value()) ^ int32_t(in.u8() & 1);
    ctx.add(which == 0 ? "GFXEnableMMX" : which == 1 ? "GFXEnableSSE" : "GFXLockEMMS", v);
    const bool set = (v & 0xFF) != 0;
    Mmx want = Mmx::Kept;
    const Mmx got = probe([&] {
      switch (which) {
        case 0: GFXEnableMMX(v); break;
        case 1: GFXEnableSSE(v); break;
        default: GFXLockEMMS(v); break;
      }
    });
    switch (which) {
      case 0: p.mmx = set; break;
      case 1: p.sse = set; break;
      default:
        if (!set && p.lock && p.mmx) want = Mmx::Released;
        p.lock = set;
        break;
    }
    expect_mmx(got, want);
  }
  expect_after(p);
}

void one_call(Input& in) {
  switch (in.u8() % 6) {
    case 0: row_op(in, RowOp::Add); break;
    case 1: row_op(in, RowOp::Sub); break;
    case 2: row_op(in, RowOp::Adds); break;
    case 3: fill_and_pset(in, false); break;
    case 4: fill_and_pset(in, true); break;
    default: switches(in); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return run_calls(data, size, one_call);
}
