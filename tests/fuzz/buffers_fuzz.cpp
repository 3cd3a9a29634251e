// SPDX-License-Identifier: MIT
// Buffer-to-buffer arithmetic and the weighted blend, on every path, with
// spans at any byte alignment, in place or apart.
#include "harness.h"

namespace {

using namespace fuzz;
using model::BufferOp;

// The pixels of a span that starts at byte `at`, at any alignment.
Pixels gather(const Bytes& b, size_t at, size_t n) {
  Pixels p(n);
  if (n > 0) std::memcpy(p.data(), b.data() + at, 4 * n);
  return p;
}
void scatter(Bytes& b, size_t at, const Pixels& p, size_t from, size_t n) {
  if (n > 0) std::memcpy(b.data() + at, p.data() + from, 4 * n);
}

int32_t count_of(Input& in, int32_t large) {
  return in.u8() < 16 ? in.in(-3, 0) : in.size(0, 40, large);
}

// Where a span starts: mostly on the pixel grid, now and then off it.
size_t offset(Input& in, size_t from) {
  const size_t grid = from + 4 * size_t(in.in(0, 3));
  return in.u8() < 200 ? grid : grid + size_t(in.in(1, 3));
}

struct Op {
  const char* name;
  BufferOp op;
  void (*call)(uint32_t*, const uint32_t*, uint32_t, int32_t);
};

const Op kOps[] = {
    {"GFXAddBMP", BufferOp::Add,
     [](uint32_t* d, const uint32_t* s, uint32_t, int32_t n) { GFXAddBMP(d, s, n); }},
    {"GFXSubBMP", BufferOp::Sub,
     [](uint32_t* d, const uint32_t* s, uint32_t, int32_t n) { GFXSubBMP(d, s, n); }},
    {"GFXXSubBMP", BufferOp::ReverseSub,
     [](uint32_t* d, const uint32_t* s, uint32_t, int32_t n) { GFXXSubBMP(d, s, n); }},
    {"GFXAddBMPScaling", BufferOp::AddScaled, GFXAddBMPScaling},
    {"GFXBlacken", BufferOp::Scale, GFXBlacken},
    {"GFXWhiten", BufferOp::Scale, GFXWhiten},
    {"GFXOverlay", BufferOp::Overlay,
     [](uint32_t* d, const uint32_t* s, uint32_t, int32_t n) { GFXOverlay(d, s, n); }},
};

Mmx policy(BufferOp op, const Paths& p, int32_t count) {
  if (!p.mmx) return Mmx::Kept;
  switch (op) {
    case BufferOp::Add:
    case BufferOp::Sub:
    case BufferOp::ReverseSub: return count >= 4 ? always() : Mmx::Kept;  // whole groups only
    case BufferOp::AddScaled: return always();
    case BufferOp::Scale: return unless_locked(p);
    case BufferOp::Overlay: return Mmx::Kept;
  }
  return Mmx::Kept;
}

void buffer_op(Input& in, const Op& op) {
  ctx.start(op.name);
  Fill fill(in.u32());
  const Paths p = set_switches(in);
  const int32_t count = count_of(in, 5000);
  const size_t n = size_t(std::max(count, 0));
  const bool inPlace = in.flag();
  const size_t dst = offset(in, 16);
  const size_t src = inPlace ? dst : offset(in, dst + 4 * n + 16);
  const uint32_t factor = in.value();
  ctx.add("count", count);
  ctx.add("dst", long(dst));
  ctx.add("src", long(src));
  ctx.add("factor", factor);

  Buffer<uint8_t> mem(src + 4 * n + 16);
  fill_buffer(mem, fill);
  if (op.op == BufferOp::Overlay)  // the colour key: zero pixels, and some with only byte 3 set
    for (size_t i = 0; i < n; ++i) {
      const uint32_t r = fill.u32() % 4;
      const uint32_t key = r == 0 ? 0 : 0x01000000;
      if (r < 2) std::memcpy(mem.data() + src + 4 * i, &key, 4);
    }
  Bytes want = mem.snapshot();
  Mmx got;
  {
    Fence fence(mem, {{dst, dst + 4 * n}, {src, src + 4 * n}});
    void* d = mem.data() + dst;
    const void* s = mem.data() + src;
    got = probe([&] {
      op.call(static_cast<uint32_t*>(d), static_cast<const uint32_t*>(s), factor, count);
    });
  }
  // The model on the two spans alone: [dst | src], or the one span in place.
  Pixels spans = gather(want, dst, n);
  if (!inPlace) {
    const Pixels s = gather(want, src, n);
    spans.insert(spans.end(), s.begin(), s.end());
  }
  model::buffer(spans, 0, inPlace ? 0 : model::Index(n), op.op, factor, count, p.mmx);
  scatter(want, dst, spans, 0, n);
  expect_same(mem.snapshot(), want, "bytes");
  expect_mmx(got, policy(op.op, p, count));
  expect_after(p);
}

void blend(Input& in) {
  ctx.start("GFXBlendBMP");
  Fill fill(in.u32());
  const Paths p = set_switches(in);
  // Rarely a destination large enough to be written around the caches.
  const int32_t count = count_of(in, 300000);
  const size_t n = size_t(std::max(count, 0));
  // Three spans: source A, source B, and a third place.
  const size_t a = offset(in, 16);
  const size_t b = offset(in, a + 4 * n + 16);
  const size_t other = offset(in, b + 4 * n + 16);
  const size_t where[3] = {a, b, other};
  const int dstIs = in.u8() % 3;
  const int srcBIs = in.u8() < 48 ? 0 : 1;  // now and then both sources the same span
  const uint32_t wa = in.value(), wb = in.value();
  ctx.add("count", count);
  ctx.add("dst", long(where[dstIs]));
  ctx.add("srcA", long(a));
  ctx.add("srcB", long(where[srcBIs]));
  ctx.add("weightA", wa);
  ctx.add("weightB", wb);

  Buffer<uint8_t> mem(other + 4 * n + 16);
  fill_buffer(mem, fill);
  Bytes want = mem.snapshot();
  Mmx got;
  {
    Fence fence(mem, {{a, a + 4 * n}, {b, b + 4 * n}, {other, other + 4 * n}});
    void* d = mem.data() + where[dstIs];
    const void* sa = mem.data() + a;
    const void* sb = mem.data() + where[srcBIs];
    got = probe([&] {
      GFXBlendBMP(static_cast<uint32_t*>(d), static_cast<const uint32_t*>(sa),
                  static_cast<const uint32_t*>(sb), wa, wb, count);
    });
  }
  Pixels spans;
  for (size_t w : where) {
    const Pixels s = gather(want, w, n);
    spans.insert(spans.end(), s.begin(), s.end());
  }
  const model::Index N = model::Index(n);
  model::blend(spans, dstIs * N, 0, srcBIs * N, wa, wb, count, p.mmx, p.sse);
  scatter(want, where[dstIs], spans, size_t(dstIs) * n, n);
  expect_same(mem.snapshot(), want, "bytes");
  expect_mmx(got, p.sse || p.mmx ? always() : Mmx::Kept);
  expect_after(p);
}

void one_call(Input& in) {
  const uint8_t op = in.u8() % 8;
  if (op < 7)
    buffer_op(in, kOps[op]);
  else
    blend(in);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return run_calls(data, size, one_call);
}
