// SPDX-License-Identifier: MIT
// Hostile inputs that still keep to the interface: counts and sizes of 0,
// -1, INT32_MIN and very large values, empty rows, null pointers with
// nothing to do, extreme codes and coordinates. Every buffer sits between
// pages that fault on touch (each case runs twice, flush against the page
// after it and against the page before it), so a call that reads or writes
// one byte outside the pixels it names ends the test. A pointer to an empty
// buffer points straight at a guard page: touching it at all faults.
//
// One table per family of exports. Expected pixels come from the reference
// model where it applies, else from the documented rule written out.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fence.h"
#include "model.h"
#include "row_call.h"
#include "scripted_rand.h"
#include "support.h"

namespace gfxtest {
namespace {

// kMin has no positive counterpart in 32 bits, so code below that takes the size of a stride which
// may be kMin widens it to long long first.
constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
using model::Index;

// A fenced copy of some pixels.
class Buf {
 public:
  // The region is as long as the pixels, 4 bytes apiece, with no slack, so flush decides which end
  // of the buffer touches a guard page. An empty init makes a region of no bytes and skips the
  // copy, since data() of an empty vector may be null.
  Buf(const Pixels& init, Flush flush) : mem_(init.size() * 4, flush) {
    if (!init.empty()) mem_.put(init.data());
  }
  // Checked again at the end of the scope, so a case that calls the library and compares nothing,
  // such as those on an empty buffer, still reports a stray write. EXPECT is used because ASSERT
  // returns from its function and gtest does not allow it in a destructor.
  ~Buf() { EXPECT_TRUE(mem_.intact()) << "written beside the buffer"; }
  Buf(const Buf&) = delete;
  Buf& operator=(const Buf&) = delete;
  uint32_t* p() const { return mem_.pixels(); }
  // Takes a snapshot of the fenced memory as a plain vector, so that same() can compare it with a
  // model result. The size is in bytes, hence the division by 4.
  Pixels now() const {
    Pixels v(mem_.size() / 4);
    if (!v.empty()) std::memcpy(v.data(), mem_.bytes(), mem_.size());
    return v;
  }
  ::testing::AssertionResult holds(const Pixels& want) const {
    // Asked before the pixels are compared: a write outside the buffer is the graver failure and
    // would otherwise be hidden behind a pixel mismatch.
    if (!mem_.intact()) return ::testing::AssertionFailure() << "written beside the buffer";
    return same(now(), want);
  }

 private:
  Fenced mem_;
};

// The same for bytes.
class ByteBuf {
 public:
  // The length is taken as it is, with no factor of 4, so a region can end at a byte that is not a
  // pixel boundary. Strings with their terminator and the rows of a copy with an odd number of
  // bytes between them need that.
  ByteBuf(const model::Bytes& init, Flush flush) : mem_(init.size(), flush) {
    if (!init.empty()) mem_.put(init.data());
  }
  ~ByteBuf() { EXPECT_TRUE(mem_.intact()) << "written beside the buffer"; }
  ByteBuf(const ByteBuf&) = delete;
  ByteBuf& operator=(const ByteBuf&) = delete;
  unsigned char* p() const { return mem_.bytes(); }
  ::testing::AssertionResult holds(const model::Bytes& want) const {
    if (!mem_.intact()) return ::testing::AssertionFailure() << "written beside the buffer";
    return same(model::Bytes(mem_.bytes(), mem_.bytes() + mem_.size()), want);
  }

 private:
  Fenced mem_;
};

// One row of a table. The name goes into the failure trace, so it should carry the arguments that
// set the case apart from its neighbours.
struct Case {
  std::string name;
  // Called after the loops that filled the table have ended, so loop variables must be captured by
  // value. A capture by reference is sound just for what outlives run(), such as the test's rng or
  // an element of a static array. It is called twice and has to build its buffers afresh from the
  // Flush it is given.
  std::function<void(Flush)> run;
};
using Table = std::vector<Case>;

// One setting of the two switches that choose between the plain, MMX and SSE code.
struct Paths {
  bool mmx, sse;
};
// The four combinations, plain code first. The last one matters as well: with both switches set,
// some exports take the SSE path and others are still steered by the MMX switch.
constexpr Paths kPaths[] = {{false, false}, {true, false}, {false, true}, {true, true}};

// Gives the two ends of the range by name, so that a trace shows INT32_MIN and not a ten-digit
// number. The parameter is long long, so a 32-bit value of either signedness arrives unchanged.
std::string str(long long v) {
  if (v == kMin) return "INT32_MIN";
  if (v == kMax) return "INT32_MAX";
  return std::to_string(v);
}

// The helpers are static so that the lambdas in the tables can call them without capturing the
// test object.
class BadInput : public Switches {
 protected:
  // Every case with its buffers flush against either guard page.
  static void run(const char* family, const Table& table) {
    // Tables run in the order in which they were filled, and the cases that draw from a shared
    // generator depend on that order for their values.
    for (const Case& c : table)
      for (Flush f : {Flush::After, Flush::Before}) {
        // The trace lasts for one pass of the inner loop, so a failed EXPECT inside the lambda is
        // reported with the case's name and the side that was flush.
        SCOPED_TRACE(c.name + (f == Flush::After ? ", flush after" : ", flush before"));
        c.run(f);
        // A failed ASSERT leaves just the lambda it stands in. Without this check the loop would
        // go on with the next case after a fatal failure.
        if (::testing::Test::HasFatalFailure()) return;
      }
    // Counts cases, not runs: a table of 10 cases prints 10, although its lambdas were called 20
    // times. After a fatal failure the line is not printed.
    std::printf("[  inputs  ] %s: %zu\n", family, table.size());
  }
  // Runs body(mmx, sse) with each setting of the two switches.
  template <class F>
  static void each_path(F body) {
    // The body runs with the switches already set, and it gets them as arguments because the model
    // needs them to work out the expected pixels.
    for (const Paths& p : kPaths) {
      // A host without SSE skips two of the four settings, so a body must not count on being
      // called four times.
      if (p.sse && !host_has_sse()) continue;
      set_paths(p.mmx, p.sse, false);
      SCOPED_TRACE(std::string("mmx ") + (p.mmx ? "on" : "off") + ", sse " +
                   (p.sse ? "on" : "off"));
      // Whatever the body compares should be built anew inside it. A buffer kept from one setting
      // to the next would already hold the result of the call before.
      body(p.mmx, p.sse);
    }
    // Placed after the loop so that code following each_path does not run under the last setting
    // tried.
    reset();
  }
};

// A value's low byte decides a switch, and nothing else of it counts.
TEST_F(BadInput, Switches) {
  // The switch cannot be read back in these cases, so its state is judged by an export whose
  // result differs between the two paths.
  Table t;
  // 0x100, kMin and 0x7FFFFF00 are nonzero as a whole but have a low byte of 0, so they must count
  // as off. 0x80 has just the top bit of that byte set, which must count as on.
  for (int32_t v : {0, 0x100, kMin, 0x7FFFFF00, 1, -1, 0x101, kMax, 0x80}) {
    // For example, 0x100 & 0xFF is 0 and gives false, while 0x101 & 0xFF is 1 and gives true.
    const bool set = (v & 0xFF) != 0;
    t.push_back({"GFXEnableMMX(" + str(v) + ")", [v, set](Flush f) {
                   reset();
                   GFXEnableMMX(v);
                   // The wide add reaches byte 3, the plain one does not.
                   Buf d({0x80808080u, 0, 0, 0}, f), s({0x80808080u, 0, 0, 0}, f);
                   // Four pixels are passed because the wide add has to be reached. The three zero
                   // pixels stay 0 on either path, so the first one tells the two apart.
                   GFXAddBMP(d.p(), s.p(), 4);
                   // 80 + 80 in hex passes the top of a byte and stops at FF. Byte 3 does the same
                   // when the switch is on, and keeps its 80 when it is off.
                   EXPECT_TRUE(d.holds({set ? 0xFFFFFFFFu : 0x80FFFFFFu, 0, 0, 0}));
                   reset();
                 }});
    // The reset before the call clears what an earlier case left behind, so GFXEnableSSE is the
    // sole switch changed here.
    t.push_back({"GFXEnableSSE(" + str(v) + ")", [v, set](Flush f) {
                   reset();
                   GFXEnableSSE(v);
                   // With the MMX switch clear, the monotone takes its SSE path
                   // (byte 3 toward its own grey) or its plain path (byte 3 kept).
                   Buf px({0x80306090u, 0x80306090u}, f);
                   GFXMonotone(px.p(), 0, 2);
                   // The lower three bytes come to the grey 5F on both paths. Byte 3 is what tells
                   // them apart: 7F on the SSE path, 80 as before on the plain one.
                   const uint32_t want = set ? 0x7F5F5F5Fu : 0x805F5F5Fu;
                   EXPECT_TRUE(px.holds({want, want}));
                   reset();
                 }});
#if defined(__i386__) || defined(__x86_64__)
    // The MMX register state exists just on x86, so elsewhere there is nothing that a lock could
    // hold back.
    t.push_back({"GFXLockEMMS(" + str(v) + ")", [v, set](Flush f) {
                   reset();
                   GFXEnableMMX(1);
                   Buf px({0x10101010u}, f);
                   // A clear lock lets the wide single pixel release the state.
                   GFXLockEMMS(v);
                   // releases_mmx runs the call and tells whether the state was released by it. A
                   // set lock has to hold the release back, so the expected answer is the opposite
                   // of set.
                   EXPECT_EQ(releases_mmx([&] { GFXPset(px.p(), 0x01010101u, GFXMODE_ADD); }),
                             !set);
                   // The lock must not change what is drawn: 10 + 01 is 11 in each byte, whether
                   // or not the state was released.
                   EXPECT_TRUE(px.holds({0x11111111u}));
                   // Clearing the lock with a value whose low byte is 0 releases
                   // the state once, as 0 does.
                   GFXLockEMMS(1);
                   EXPECT_EQ(releases_mmx([v] { GFXLockEMMS(v); }), !set);
                   reset();
                 }});
#endif
  }
  run("switches", t);
}

// GFXFree of an address that is not a registered block returns 0 (the
// checked build also names it on stderr).
void expect_refused(void* address) { EXPECT_EQ(GFXFree(address), 0); }

::testing::AssertionResult zero_block(const void* a, size_t bytes) {
  // Null counts as a failure here, so a caller can hand over the result of GFXAlloc without a
  // check of its own; the 64-byte block below relies on that.
  if (a == nullptr) return ::testing::AssertionFailure() << "no block";
  const auto* b = static_cast<const unsigned char*>(a);
  // Stops at the first byte that is not 0 and names its offset, which tells a block that was not
  // cleared at all from one with a bad end.
  for (size_t i = 0; i < bytes; ++i)
    if (b[i] != 0) return ::testing::AssertionFailure() << "byte " << i << " is not 0";
  return ::testing::AssertionSuccess();
}

// Most of these cases ignore the Flush argument, because the memory comes from the library and not
// from a fenced buffer. Their second run is a plain repeat, which also shows that the first one
// left the registry usable.
TEST_F(BadInput, Blocks) {
  Table t;
  // The sizes lie around a 16-byte step. Rounding up adds 15, which turns -15 into 0 and -1 into
  // 14, so a sign test made after the rounding would take them for valid sizes. -16 + 15 is still
  // negative.
  for (int32_t size : {-1, -15, -16, kMin, kMin + 15})
    t.push_back(
        {"GFXAlloc(" + str(size) + ")", [size](Flush) { EXPECT_EQ(GFXAlloc(size), nullptr); }});
  t.push_back({"GFXAlloc(0)", [](Flush) {
                 // A size of 0 is a valid request, not an error: it yields an address of its own,
                 // aligned to 16, that can be freed once.
                 void* a = GFXAlloc(0);
                 ASSERT_NE(a, nullptr);
                 EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
                 EXPECT_EQ(GFXFree(a), 1);
                 expect_refused(a);  // a second free
               }});
  t.push_back({"GFXAlloc(INT32_MAX)", [](Flush) {
                 // Either refused, or every byte is there and zero: look at both ends.
                 auto* a = static_cast<unsigned char*>(GFXAlloc(kMax));
                 if (a == nullptr) return;
                 // The block is 1 byte short of a multiple of 16, but its start must be aligned
                 // like that of a small block.
                 EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
                 EXPECT_TRUE(zero_block(a, 16));
                 // The offset is 2147483631, so the last byte looked at is 2147483646, the block's
                 // final one. It is computed in size_t, and the pages in between are left
                 // untouched.
                 EXPECT_TRUE(zero_block(a + (size_t(kMax) - 16), 16));
                 EXPECT_EQ(GFXFree(a), 1);
               }});
  t.push_back({"GFXFree(null)", [](Flush) { expect_refused(nullptr); }});
  t.push_back({"GFXFree of interior addresses", [](Flush) {
                 void* a = GFXAlloc(64);
                 ASSERT_TRUE(zero_block(a, 64));
                 // 16 and 48 are aligned addresses inside the block and 64 is the first one past
                 // it, so alignment alone cannot turn them down. The sum is formed in uintptr_t,
                 // where adding a converted -16 wraps round to a subtraction; pointer arithmetic
                 // outside the block would be undefined.
                 for (int off : {1, 4, 15, 16, 48, 63, 64, -16, -1})
                   expect_refused(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(a) +
                                                          uintptr_t(intptr_t{off})));
                 EXPECT_EQ(GFXFree(a), 1);  // still registered after all of them
                 expect_refused(a);
               }});
  t.push_back({"GFXFree twice, newest first", [](Flush) {
                 void* a = GFXAlloc(32);
                 void* b = GFXAlloc(32);
                 ASSERT_NE(a, nullptr);
                 ASSERT_NE(b, nullptr);
                 // Takes the newer block out while the older one is still registered. The refused
                 // second free of b must not take a along with it, which the free of a then
                 // confirms.
                 EXPECT_EQ(GFXFree(b), 1);
                 expect_refused(b);
                 EXPECT_EQ(GFXFree(a), 1);
                 expect_refused(a);
               }});
  t.push_back({"GFXFree of memory it never handed out", [](Flush f) {
                 Buf mine({0, 0, 0, 0}, f);
                 int local = 0;
                 // Three kinds of foreign memory follow: a mapped page, the stack and the C heap.
                 // None of them may be released or written.
                 expect_refused(mine.p());
                 expect_refused(&local);
                 void* heap = std::malloc(16);
                 expect_refused(heap);
                 // The heap block is still ours after the refusal. Had GFXFree released it, this
                 // would be a second free of the same block.
                 std::free(heap);
                 EXPECT_TRUE(mine.holds({0, 0, 0, 0}));
               }});
  run("blocks", t);
}

using model::RowOp;

const char* row_name(RowOp op) {
  return op == RowOp::Add ? "GFXAddValue" : op == RowOp::Sub ? "GFXSubValue" : "GFXAddsValue";
}

// Covers the exports that combine pixels with one fixed colour: the three row operations, the fill
// and the single pixel.
TEST_F(BadInput, ConstantColour) {
  Table t;
  // One generator serves the whole table, and cases draw from it while they run. The two runs of a
  // case therefore get different pixels, and a case added in the middle shifts the values of those
  // after it.
  Rng rng(11);
  for (RowOp op : {RowOp::Add, RowOp::Sub, RowOp::Adds}) {
    const std::string name = row_name(op);
    // No rows: nothing is read or written, whatever the count and step.
    for (int32_t rows : {0, -1, kMin})
      for (uint32_t count : {0u, 5u, 0xFFFFFFFFu})
        for (int32_t step : {0, kMin, kMax})
          t.push_back({name + " rows " + str(rows) + " count " + std::to_string(count) + " step " +
                           str(step),
                       [=](Flush f) {
                         // Destination and source are both the address of a guard page. With a
                         // count of 0xFFFFFFFF, a row begun before the number of rows is looked at
                         // would fault on its first pixel.
                         Buf empty({}, f);
                         call_row_op(op, empty.p(), empty.p(), 0x01010101u, 0x80808080u, count,
                                     step, rows);
                         call_row_op(op, nullptr, nullptr, 0x01010101u, 0, count, step, rows);
                       }});
    // Empty rows: nothing is read or written, however many there are.
    for (int32_t rows : {1, 3, kMax})
      for (int32_t step : {0, -1, kMin, kMax})
        t.push_back({name + " count 0 rows " + str(rows) + " step " + str(step), [=](Flush f) {
                       // With kMax rows and a step of kMax the row addresses run far outside the
                       // buffer. That does no harm as long as nothing is loaded from them or
                       // stored to them.
                       Buf empty({}, f);
                       call_row_op(op, empty.p(), empty.p(), 0xFFFFFFFFu, 0, 0, step, rows);
                       call_row_op(op, nullptr, nullptr, 0xFFFFFFFFu, 0, 0, step, rows);
                     }});
    // Exact buffers: odd counts, one pixel, a negative and a zero row step,
    // rows that start at the buffer's last row.
    struct Shape {
      // Count and step are in pixels. A step larger than the count leaves a gap between rows, and
      // a negative one makes the later rows lie at lower addresses.
      uint32_t count;
      int32_t step, rows;
    };
    // The step of 0 puts three rows on the same five pixels, so the operation is applied to them
    // three times over. The step of -5 with a count of 3 leaves two pixels between the rows, which
    // must keep their values.
    for (Shape s : {Shape{1, 1, 1}, Shape{3, 3, 1}, Shape{3, 3, 4}, Shape{5, 0, 3}, Shape{2, -2, 3},
                    Shape{1, -1, 7}, Shape{3, -5, 2}})
      t.push_back({name + " count " + std::to_string(s.count) + " step " + str(s.step) + " rows " +
                       str(s.rows),
                   [=, &rng](Flush f) {
                     const int32_t rowsSpan = s.step == 0 ? 1 : s.rows;
                     // The distance between the outermost rows plus one row. For count 3, step -5,
                     // rows 2 that is 5 * 1 + 3 = 8 pixels.
                     const size_t n = size_t(std::abs(s.step)) * size_t(rowsSpan - 1) + s.count;
                     const Pixels init = rng.pixels(n);
                     // Index of the row that is handled first. With a negative step that is the
                     // row at the highest address: for count 2, step -2, rows 3 it is 4, and the
                     // rows begin at 4, 2 and 0.
                     const long long first = s.step < 0 ? (long long)(rowsSpan - 1) * -s.step : 0;
                     // Drawn before each_path, so that the settings of the switches are all tried
                     // on the same input and a difference between them shows.
                     const uint32_t color = rng.pixel(), ceiling = rng.pixel();
                     each_path([&](bool, bool) {
                       Buf b(init, f);
                       Pixels want = init;
                       // The model works on indexes into want where the library takes pointers.
                       // The same index is given twice, because the call below runs in place too.
                       model::row_op(want, first, first, op, color, ceiling, s.count, s.step,
                                     s.rows);
                       call_row_op(op, b.p() + first, b.p() + first, color, ceiling, s.count,
                                   s.step, s.rows);
                       EXPECT_TRUE(b.holds(want));
                     });
                   }});
  }
  for (int32_t count : {0, -1, kMin})
    t.push_back({"GFXFill count " + str(count), [count](Flush f) {
                   // A negative count must stop the fill just as 0 does. Read as unsigned, -1
                   // would be 4294967295 pixels.
                   each_path([&](bool, bool) {
                     Buf empty({}, f);
                     GFXFill(empty.p(), 0xFFFFFFFFu, count);
                     GFXFill(nullptr, 0xFFFFFFFFu, count);
                   });
                 }});
  for (int32_t count : {1, 2, 3, 5})
    t.push_back({"GFXFill count " + str(count) + " exactly", [count](Flush f) {
                   each_path([&](bool, bool) {
                     // The buffer starts out as 7s, so a pixel that the fill leaves out differs
                     // from the expected colour.
                     Buf b(Pixels(size_t(count), 7), f);
                     GFXFill(b.p(), 0xAABBCCDDu, count);
                     EXPECT_TRUE(b.holds(Pixels(size_t(count), 0xAABBCCDDu)));
                   });
                 }});
  // Modes are whole 32-bit codes: 0x100 is not GFXMODE_FILL.
  for (int32_t mode : {0, 1, 2, 3, 4, -1, kMin, kMax, 0x100, 0x101, 0x102})
    t.push_back({"GFXPset mode " + str(mode), [mode](Flush f) {
                   // Just the MMX flag is passed on, because the expected pixel for an arithmetic
                   // mode depends on it in this export.
                   each_path([&](bool mmx, bool) {
                     Buf b({0x10F0F0F0u}, f);
                     // F0 + 20 is 110 in hex, so an add goes past the top of the lower three
                     // bytes. want starts as the pixel itself: a mode that draws nothing expects
                     // no change.
                     uint32_t want = 0x10F0F0F0u;
                     model::pset(want, 0x01202020u, mode, mmx);
                     GFXPset(b.p(), 0x01202020u, mode);
                     EXPECT_TRUE(b.holds({want}));
                   });
                 }});
  run("constant colour", t);
}

using model::BufferOp;

// Exactly one of the two function pointers is set in each row of the table below, and which one it
// is tells buffer_call how to call the export.
struct BufferExport {
  const char* name;
  BufferOp op;
  void (*plain)(uint32_t*, const uint32_t*, int32_t);
  void (*scaled)(uint32_t*, const uint32_t*, uint32_t, int32_t);
};
// GFXBlacken and GFXWhiten share one model operation, so the same input must give the same pixels
// from both. The array is static, and the lambdas keep references to its elements.
const BufferExport kBufferExports[] = {
    {"GFXAddBMP", BufferOp::Add, GFXAddBMP, nullptr},
    {"GFXSubBMP", BufferOp::Sub, GFXSubBMP, nullptr},
    {"GFXXSubBMP", BufferOp::ReverseSub, GFXXSubBMP, nullptr},
    {"GFXAddBMPScaling", BufferOp::AddScaled, nullptr, GFXAddBMPScaling},
    {"GFXBlacken", BufferOp::Scale, nullptr, GFXBlacken},
    {"GFXWhiten", BufferOp::Scale, nullptr, GFXWhiten},
    {"GFXOverlay", BufferOp::Overlay, GFXOverlay, nullptr},
};

// The factor is dropped for exports without one, so callers can pass it for any row of the table.
void buffer_call(const BufferExport& e, uint32_t* dst, const uint32_t* src, uint32_t factor,
                 int32_t count) {
  if (e.plain != nullptr)
    e.plain(dst, src, count);
  else
    e.scaled(dst, src, factor, count);
}

TEST_F(BadInput, BufferArithmetic) {
  Table t;
  Rng rng(12);
  for (const BufferExport& e : kBufferExports) {
    // -4 is a whole number of groups of four and leaves no tail, so a loop that counts groups and
    // one that counts the remaining pixels are both put to the test.
    for (int32_t count : {0, -1, -4, kMin})
      t.push_back({std::string(e.name) + " count " + str(count), [&e, count](Flush f) {
                     each_path([&](bool, bool) {
                       Buf empty({}, f);
                       buffer_call(e, empty.p(), empty.p(), 0xFFFFFFFFu, count);
                       buffer_call(e, nullptr, nullptr, 0xFFFFFFFFu, count);
                     });
                   }});
    // Spans shorter than a group or a pair, and tails, on exact buffers;
    // separate and in place.
    for (int32_t count : {1, 2, 3, 5, 7})
      for (bool inPlace : {false, true})
        t.push_back({std::string(e.name) + " count " + str(count) + (inPlace ? " in place" : ""),
                     [&e, count, inPlace, &rng](Flush f) {
                       // The source is drawn for the in-place cases as well. There it is not
                       // passed to the export, and it must come out unchanged.
                       const Pixels d0 = rng.pixels(size_t(count)), s0 = rng.pixels(size_t(count));
                       // The factor with the highest value in every byte is taken about half the
                       // time, since a random pixel would hardly ever hit it.
                       const uint32_t factor = rng.coin() ? 0xFFFFFFFFu : rng.pixel();
                       each_path([&](bool mmx, bool) {
                         // The model works on one array that holds both buffers. For a count of 3
                         // the destination is at 0 to 2 and the source at 3 to 5; in place, both
                         // indexes are 0.
                         Pixels arena = d0;
                         arena.insert(arena.end(), s0.begin(), s0.end());
                         model::buffer(arena, 0, inPlace ? 0 : count, e.op, factor, count, mmx);
                         Buf d(d0, f), s(s0, f);
                         buffer_call(e, d.p(), inPlace ? d.p() : s.p(), factor, count);
                         // Just the destination half of the array is compared here. The source
                         // half is checked against s0, the copy made before the call.
                         EXPECT_TRUE(d.holds(Pixels(arena.begin(), arena.begin() + count)));
                         EXPECT_TRUE(s.holds(s0));
                       });
                     }});
  }
  for (int32_t count : {0, -1, kMin})
    t.push_back({"GFXBlendBMP count " + str(count), [count](Flush f) {
                   each_path([&](bool, bool) {
                     Buf empty({}, f);
                     // Both weights are at their highest value, which must make no difference when
                     // there is nothing to blend.
                     GFXBlendBMP(empty.p(), empty.p(), empty.p(), ~0u, ~0u, count);
                     GFXBlendBMP(nullptr, nullptr, nullptr, ~0u, ~0u, count);
                   });
                 }});
  // Divided by 4 these counts leave 1, 2, 3, 1, 2 and 3, so the leftover pixels are tried both
  // alone and after a full group.
  for (int32_t count : {1, 2, 3, 5, 6, 7})
    t.push_back({"GFXBlendBMP count " + str(count), [count, &rng](Flush f) {
                   const Pixels d0 = rng.pixels(size_t(count)), a0 = rng.pixels(size_t(count)),
                                b0 = rng.pixels(size_t(count));
                   const uint32_t wa = rng.pixel(), wb = rng.pixel();
                   each_path([&](bool mmx, bool sse) {
                     // Three parts in a row: destination, first source, second source. For a count
                     // of 5 they begin at 0, 5 and 10.
                     Pixels arena = d0;
                     arena.insert(arena.end(), a0.begin(), a0.end());
                     arena.insert(arena.end(), b0.begin(), b0.end());
                     // Needs both flags, unlike the model for the other buffer operations: the
                     // expected blend differs with either switch.
                     model::blend(arena, 0, count, 2 * count, wa, wb, count, mmx, sse);
                     Buf d(d0, f), a(a0, f), b(b0, f);
                     GFXBlendBMP(d.p(), a.p(), b.p(), wa, wb, count);
                     EXPECT_TRUE(d.holds(Pixels(arena.begin(), arena.begin() + count)));
                     // Neither source may be written. The comparison covers changes inside the
                     // buffers, which the guard pages cannot catch.
                     EXPECT_TRUE(a.holds(a0));
                     EXPECT_TRUE(b.holds(b0));
                   });
                 }});
  run("buffer arithmetic and blend", t);
}

// SSE wins when both switches are set, so {true, true} gives Sse. The MMX switch decides just when
// SSE is off.
model::Path path_of(bool mmx, bool sse) {
  return sse ? model::Path::Sse : mmx ? model::Path::Mmx : model::Path::Plain;
}

// Covers the monotone, the blur and the three noise exports. The noise takes its values from a
// scripted rand, so a case can check how many were drawn as well as which pixels came out.
TEST_F(BadInput, Filters) {
  Table t;
  Rng rng(13);
  for (int32_t count : {0, -1, kMin})
    for (uint32_t level : {0u, 255u, 256u, 0x80000000u, 0xFFFFFFFFu})
      t.push_back(
          {"GFXMonotone count " + str(count) + " level " + std::to_string(level), [=](Flush f) {
             each_path([&](bool, bool) {
               // The level is swept here too, up to 0xFFFFFFFF, because preparing it must not lead
               // to a look at the first pixel.
               Buf empty({}, f);
               GFXMonotone(empty.p(), level, count);
               GFXMonotone(nullptr, level, count);
             });
           }});
  for (int32_t count : {1, 2, 3})
    for (uint32_t level : {0u, 128u, 256u, 0x80000000u, 0xFFFFFFFFu})
      t.push_back({"GFXMonotone count " + str(count) + " level " + std::to_string(level),
                   [=, &rng](Flush f) {
                     const Pixels init = rng.pixels(size_t(count));
                     each_path([&](bool mmx, bool sse) {
                       // Levels of 256 and more do not fit in a byte. The expected result for them
                       // comes from the model, which has to follow the same path as the library.
                       Pixels want = init;
                       model::monotone(want, 0, level, count, path_of(mmx, sse));
                       Buf b(init, f);
                       GFXMonotone(b.p(), level, count);
                       EXPECT_TRUE(b.holds(want));
                     });
                   }});
  // Blur: fewer than three rows or no column writes nothing.
  struct Size {
    int32_t w, h;
  };
  // Size{5, 2} has pixels but no row with a neighbour on both sides. With Size{kMin, kMin} both
  // numbers are negative and their product is positive, so a test of the product alone would let
  // it pass.
  for (Size s :
       {Size{0, 5}, Size{-1, 5}, Size{kMin, 5}, Size{5, 2}, Size{5, 0}, Size{5, -1}, Size{5, kMin},
        Size{kMax, 2}, Size{kMax, kMin}, Size{0, kMax}, Size{kMin, kMax}, Size{kMin, kMin}})
    t.push_back({"GFXBlur " + str(s.w) + " x " + str(s.h), [s](Flush f) {
                   each_path([&](bool, bool) {
                     Buf empty({}, f);
                     GFXBlur(empty.p(), empty.p(), s.w, s.h);
                     GFXBlur(nullptr, nullptr, s.w, s.h);
                   });
                 }});
  // The smallest images that are written: one column, and one row of three.
  for (Size s : {Size{1, 3}, Size{1, 4}, Size{3, 3}, Size{2, 5}})
    for (bool inPlace : {false, true})
      t.push_back({"GFXBlur " + str(s.w) + " x " + str(s.h) + (inPlace ? " in place" : ""),
                   [=, &rng](Flush f) {
                     const size_t n = size_t(s.w) * size_t(s.h);
                     const Pixels d0 = rng.pixels(n), s0 = rng.pixels(n);
                     each_path([&](bool mmx, bool) {
                       // In place the array holds one image and the source index is 0. Otherwise
                       // the destination comes first, so pixels the blur leaves alone are expected
                       // to keep the destination's values; for 3 x 3 the source then begins at 9.
                       Pixels arena = inPlace ? s0 : d0;
                       if (!inPlace) arena.insert(arena.end(), s0.begin(), s0.end());
                       model::blur(arena, 0, inPlace ? 0 : Index(n), s.w, s.h, mmx);
                       Buf d(inPlace ? s0 : d0, f), src(s0, f);
                       GFXBlur(d.p(), inPlace ? d.p() : src.p(), s.w, s.h);
                       EXPECT_TRUE(d.holds(Pixels(arena.begin(), arena.begin() + Index(n))));
                       EXPECT_TRUE(src.holds(s0));
                     });
                   }});
  // Add and subtract noise: nothing is drawn or written without the MMX
  // switch, with amplitude 0, or with no rows; without a column the rows'
  // values are still drawn.
  for (bool sub : {false, true}) {
    const std::string name = sub ? "GFXSubNoise" : "GFXAddNoise";
    // Lets one body serve both exports, which have the same signature; sub is fixed for the whole
    // round of the outer loop.
    auto call = [sub](uint32_t* d, const uint32_t* s, int32_t a, int32_t w, int32_t h) {
      (sub ? GFXSubNoise : GFXAddNoise)(d, s, a, w, h);
    };
    struct Args {
      // The last field is the number of values that one call draws when it draws at all. For 255,
      // 0 x 3 it is 3: one per row, although no row has a pixel.
      int32_t amplitude, w, h;
      long draws;  // with the MMX switch set
    };
    for (Args a : {Args{0, 4, 4, 0}, Args{0, kMax, kMax, 0}, Args{255, 4, 0, 0},
                   Args{255, 4, -1, 0}, Args{kMin, kMax, kMin, 0}, Args{255, 0, 3, 3},
                   Args{255, -1, 3, 3}, Args{kMax, kMin, 2, 2}, Args{-1, kMin, 1, 1}})
      t.push_back({name + " amplitude " + str(a.amplitude) + ", " + str(a.w) + " x " + str(a.h),
                   [=](Flush f) {
                     each_path([&](bool mmx, bool) {
                       // Has to come before the calls. It starts a new script for this setting, so
                       // the count checked below leaves out the draws of the setting before.
                       script_rand({});
                       Buf empty({}, f);
                       call(empty.p(), empty.p(), a.amplitude, a.w, a.h);
                       call(nullptr, nullptr, a.amplitude, a.w, a.h);
                       // Two calls were made, hence the factor of 2: for 255, 0 x 3 that is 6
                       // draws with the MMX switch set and 0 without it.
                       EXPECT_EQ(scripted_rand().calls, mmx ? 2 * a.draws : 0);
                     });
                   }});
    // Exact images: one column, an odd width; amplitudes whose low byte
    // alone sets the threshold.
    for (Args a : {Args{255, 1, 3, 3}, Args{-1, 3, 2, 2}, Args{kMin, 2, 2, 2}, Args{kMax, 3, 3, 3},
                   Args{0x1FF, 5, 1, 1}})
      t.push_back({name + " amplitude " + str(a.amplitude) + ", " + str(a.w) + " x " + str(a.h),
                   [=, &rng](Flush f) {
                     // Width and height are positive in this group, so the product is the exact
                     // number of pixels. The amplitudes are the odd part: kMin is not 0, but its
                     // low byte is.
                     const size_t n = size_t(a.w) * size_t(a.h);
                     const Pixels d0 = rng.pixels(n), s0 = rng.pixels(n);
                     std::vector<int> values;
                     // One value per row, drawn up front because both sides need the same ones:
                     // the model gets the list, the library gets them back through rand.
                     for (int32_t i = 0; i < a.h; ++i) values.push_back(rng.in(0, 0x7FFF));
                     each_path([&](bool mmx, bool) {
                       Pixels arena = d0;
                       arena.insert(arena.end(), s0.begin(), s0.end());
                       model::noise(arena, 0, Index(n), sub, a.amplitude, a.w, a.h, values, mmx);
                       // The script is loaded again for each setting, since the call before has
                       // used up its values.
                       script_rand(values);
                       Buf d(d0, f), s(s0, f);
                       call(d.p(), s.p(), a.amplitude, a.w, a.h);
                       EXPECT_TRUE(d.holds(Pixels(arena.begin(), arena.begin() + Index(n))));
                       EXPECT_TRUE(s.holds(s0));
                       // A row draws once, however wide it is, so a 3 x 3 image makes 3 calls.
                       // Without the MMX switch nothing is drawn, even though the image has
                       // pixels.
                       EXPECT_EQ(scripted_rand().calls, mmx ? a.h : 0);
                     });
                   }});
  }
  // Slice noise: an amplitude outside 1 to width is refused, and no rows
  // draw nothing.
  struct Slice {
    int32_t amplitude, w, h;
  };
  // Amplitude 5 is one more than the width 4. With a width of 0 even the smallest amplitude, 1, is
  // too large. Where amplitude and width are both kMax the amplitude is in range, so it is the row
  // count alone that must stop the call.
  for (Slice s :
       {Slice{0, 4, 4}, Slice{-1, 4, 4}, Slice{kMin, 4, 4}, Slice{5, 4, 4}, Slice{kMax, 4, 4},
        Slice{1, 0, 4}, Slice{1, -1, 4}, Slice{1, kMin, 4}, Slice{1, 4, 0}, Slice{1, 4, -1},
        Slice{1, 4, kMin}, Slice{kMax, kMax, kMin}, Slice{kMax, kMax, 0}})
    t.push_back(
        {"GFXAddSliceNoise amplitude " + str(s.amplitude) + ", " + str(s.w) + " x " + str(s.h),
         [=](Flush f) {
           each_path([&](bool, bool) {
             script_rand({});
             Buf empty({}, f);
             GFXAddSliceNoise(empty.p(), s.amplitude, s.w, s.h);
             GFXAddSliceNoise(nullptr, s.amplitude, s.w, s.h);
             // The count must be 0 under any setting of the switches. A refused call that had
             // drawn a value would shift the random sequence of the program that made it.
             EXPECT_EQ(scripted_rand().calls, 0);
           });
         }});
  // The amplitudes 1 of 1 and 3 of 3 are equal to the width, the largest that is accepted.
  for (Slice s : {Slice{1, 1, 3}, Slice{3, 3, 2}, Slice{2, 5, 3}})
    t.push_back(
        {"GFXAddSliceNoise amplitude " + str(s.amplitude) + ", " + str(s.w) + " x " + str(s.h),
         [=, &rng](Flush f) {
           const size_t n = size_t(s.w) * size_t(s.h);
           const Pixels init = rng.pixels(n);
           std::vector<int> values;
           for (int32_t i = 0; i < s.h; ++i) values.push_back(rng.in(0, 0x7FFF));
           Pixels want = init;
           // Takes no switch flags, so the expected image is the same whichever path is on. That
           // is why it can be worked out before the library is called.
           model::slice_noise(want, 0, s.amplitude, s.w, s.h, values);
           script_rand(values);
           Buf b(init, f);
           GFXAddSliceNoise(b.p(), s.amplitude, s.w, s.h);
           EXPECT_TRUE(b.holds(want));
           EXPECT_EQ(scripted_rand().calls, s.h);
         }});
  run("filters", t);
}

// Keeps the low byte of a 32-bit draw for each element, so n bytes move the shared generator on by
// n draws.
model::Bytes random_bytes(Rng& rng, size_t n) {
  model::Bytes b(n);
  for (auto& v : b) v = static_cast<unsigned char>(rng.u32());
  return b;
}

// Covers the exports that move pixels without arithmetic on them: straight copies, table lookup,
// displacement and packing to three bytes.
TEST_F(BadInput, CopiesAndConversions) {
  Table t;
  Rng rng(14);
  for (int32_t count : {0, -1, -3, kMin})
    t.push_back({"GFXSIMDBlit count " + str(count), [count](Flush f) {
                   each_path([&](bool, bool) {
                     Buf empty({}, f);
                     GFXSIMDBlit(empty.p(), empty.p(), count);
                     GFXSIMDBlit(nullptr, nullptr, count);
                   });
                 }});
  // 1 to 3 are less than a group of four, 4 is a whole one, and 17 is four groups with one pixel
  // left over.
  for (int32_t count : {1, 2, 3, 4, 5, 17})
    t.push_back({"GFXSIMDBlit count " + str(count), [count, &rng](Flush f) {
                   const Pixels d0 = rng.pixels(size_t(count)), s0 = rng.pixels(size_t(count));
                   each_path([&](bool, bool) {
                     Buf d(d0, f), s(s0, f);
                     GFXSIMDBlit(d.p(), s.p(), count);
                     // No model is needed: a copy must bring over all four bytes of a pixel,
                     // including byte 3, on any path.
                     EXPECT_TRUE(d.holds(s0));
                     EXPECT_TRUE(s.holds(s0));
                   });
                 }});
  struct Rect {
    // The width is in pixels and the strides are in bytes, so three pixels in a contiguous row
    // have a stride of 12.
    int32_t w, h, dstStride, srcStride;
  };
  // The strides are extreme as well, because an empty rectangle must not depend on them. Rect{-1,
  // -1, -4, -4} has two negative sizes whose product is positive.
  for (Rect r : {Rect{0, 3, 0, 0}, Rect{-1, 3, 4, 4}, Rect{kMin, 3, kMin, kMin}, Rect{3, 0, 12, 12},
                 Rect{3, -1, 12, 12}, Rect{3, kMin, kMax, kMax}, Rect{-1, -1, -4, -4},
                 Rect{kMin, kMin, 0, 0}, Rect{kMax, 0, 0, 0}, Rect{0, kMax, kMin, kMax},
                 Rect{kMin, -2, kMin, kMax}})
    t.push_back({"GFXSIMDBlit2 " + str(r.w) + " x " + str(r.h) + " strides " + str(r.dstStride) +
                     ", " + str(r.srcStride),
                 [r](Flush f) {
                   Buf empty({}, f);
                   GFXSIMDBlit2(empty.p(), empty.p(), r.w, r.h, r.dstStride, r.srcStride);
                   GFXSIMDBlit2(nullptr, nullptr, r.w, r.h, r.dstStride, r.srcStride);
                 }});
  // Exact rectangles: one row whose strides are never stepped, rows at
  // falling addresses, one source row copied down, contiguous rows.
  for (Rect r :
       {Rect{3, 1, kMin, kMax}, Rect{5, 1, kMax, kMin}, Rect{2, 3, -8, -8}, Rect{2, 3, -12, 8},
        Rect{1, 4, 4, 0}, Rect{3, 2, 12, 12}, Rect{1, 1, 0, 0}, Rect{5, 3, 24, -20}})
    t.push_back({"GFXSIMDBlit2 " + str(r.w) + " x " + str(r.h) + " strides " + str(r.dstStride) +
                     ", " + str(r.srcStride),
                 [r, &rng](Flush f) {
                   // Each buffer spans exactly the rows it names.
                   auto span = [&](int32_t stride) {
                     // A single row takes no step, so an extreme stride adds nothing. Rect{5, 3,
                     // 24, -20} needs 24 * 2 + 20 = 68 bytes for the destination and 20 * 2 + 20 =
                     // 60 for the source.
                     const long long rows = r.h == 1 ? 0 : std::abs((long long)stride) * (r.h - 1);
                     return size_t(rows + 4LL * r.w);
                   };
                   auto first = [&](int32_t stride) {
                     // With a negative stride the first row is the one at the highest address. For
                     // a source stride of -20 and three rows it begins at byte 40, and the others
                     // at 20 and 0.
                     return stride < 0 && r.h > 1 ? -(long long)stride * (r.h - 1) : 0;
                   };
                   // The two strides are independent, so the buffers may differ in length and one
                   // may rise while the other falls.
                   const size_t dn = span(r.dstStride), sn = span(r.srcStride);
                   const model::Bytes d0 = random_bytes(rng, dn), s0 = random_bytes(rng, sn);
                   model::Bytes arena = d0;
                   arena.insert(arena.end(), s0.begin(), s0.end());
                   // The source begins after the dn destination bytes in the model's array, so its
                   // first row is found at dn plus its own offset.
                   model::copy_rows(arena, first(r.dstStride), (long long)dn + first(r.srcStride),
                                    r.w, r.h, r.dstStride, r.srcStride);
                   each_path([&](bool, bool) {
                     ByteBuf d(d0, f), s(s0, f);
                     GFXSIMDBlit2(d.p() + first(r.dstStride), s.p() + first(r.srcStride), r.w, r.h,
                                  r.dstStride, r.srcStride);
                     // The whole destination is compared and not just the rows. With a stride of
                     // 24 and rows of 20 bytes, the 4 bytes between two rows must keep their
                     // values.
                     EXPECT_TRUE(d.holds(model::Bytes(arena.begin(), arena.begin() + long(dn))));
                     EXPECT_TRUE(s.holds(s0));
                   });
                 }});
  // The 256 entries are one for each value of a byte. They are filled once, here, and the lambdas
  // that need them hold their own copy.
  Pixels table(256);
  for (auto& v : table) v = rng.u32();
  for (int32_t count : {0, -1, kMin})
    t.push_back({"GFXSIMDBlitTable count " + str(count), [count](Flush f) {
                   Buf empty({}, f);
                   GFXSIMDBlitTable(empty.p(), empty.p(), empty.p(), count);
                   GFXSIMDBlitTable(nullptr, nullptr, nullptr, count);
                 }});
  // Only byte 0 indexes: words with every other byte set read entry 255 of
  // a table that ends there.
  for (int32_t count : {1, 3, 9})
    for (bool inPlace : {false, true})
      t.push_back({"GFXSIMDBlitTable count " + str(count) + (inPlace ? " in place" : ""),
                   [=, &rng](Flush f) {
                     Pixels s0 = rng.pixels(size_t(count));
                     // Two extreme indexes with the other bytes set: this word reads entry 255 and
                     // the one below reads entry 0. With a count of 1 both go to the same element,
                     // so the second assignment stands and just entry 0 is read.
                     s0[0] = 0xFFFFFFFFu;
                     s0.back() = 0xFFFFFF00u;
                     const Pixels d0 = inPlace ? s0 : rng.pixels(size_t(count));
                     // Translating the source within one array gives the expected output for both
                     // variants, since an entry depends on no pixel but its own.
                     Pixels arena = s0;
                     model::blit_table(arena, 0, 0, table, count);
                     // The table is fenced as well and has no spare entry, so an index formed from
                     // more than byte 0 would run into a guard page or beyond.
                     Buf d(d0, f), s(s0, f), tab(table, f);
                     GFXSIMDBlitTable(d.p(), inPlace ? d.p() : s.p(), tab.p(), count);
                     EXPECT_TRUE(d.holds(arena));
                     EXPECT_TRUE(s.holds(s0));
                     EXPECT_TRUE(tab.holds(table));
                   }});
  struct Grid {
    // Columns and rows count pixels, while the destination stride is in bytes.
    int32_t columns, rows, dstStride;
  };
  for (Grid g : {Grid{0, 2, 8}, Grid{-1, 2, 8}, Grid{kMin, 2, 8}, Grid{2, 0, 8}, Grid{2, -1, 8},
                 Grid{2, kMin, 8}, Grid{kMin, kMin, kMin}, Grid{kMax, 0, 0}, Grid{0, kMax, kMax}})
    t.push_back({"GFXDisplace " + str(g.columns) + " x " + str(g.rows), [g](Flush f) {
                   // Destination, source and offsets are all the same guard page, so reading even
                   // one offset ahead of the size check would fault.
                   Buf empty({}, f);
                   GFXDisplace(empty.p(), empty.p(), reinterpret_cast<const int32_t*>(empty.p()),
                               g.columns, g.rows, g.dstStride);
                   GFXDisplace(nullptr, nullptr, nullptr, g.columns, g.rows, g.dstStride);
                 }});
  // Offsets at the ends of the 32-bit range, with a base as far from the
  // source the other way; unaligned offsets up to the source's last word.
  t.push_back({"GFXDisplace offsets INT32_MIN and INT32_MAX", [&rng](Flush f) {
                 const Pixels s0 = rng.pixels(2);
                 Buf src(s0, f), d({0, 0}, f);
                 const uintptr_t at = reinterpret_cast<uintptr_t>(src.p());
                 // The offsets are signed and in bytes. Base at + 0x80000000 with the offset kMin
                 // comes back to at, and kMin + 4 to the second pixel; base at - (kMax - 4) does
                 // the same from the other side. The sums wrap in uintptr_t where a pointer has
                 // just 32 bits.
                 const int32_t low[2] = {kMin, kMin + 4}, high[2] = {kMax - 4, kMax};
                 Buf lo({uint32_t(low[0]), uint32_t(low[1])}, f);
                 // Two columns in one row, so the stride of kMin is not used. The second call lays
                 // the same two pixels out as two rows of one column and does use its stride.
                 GFXDisplace(d.p(), reinterpret_cast<const void*>(at + 0x80000000u),
                             reinterpret_cast<const int32_t*>(lo.p()), 2, 1, kMin);
                 EXPECT_TRUE(d.holds(s0));
                 Buf d2({0, 0}, f), hi({uint32_t(high[0]), uint32_t(high[1])}, f);
                 GFXDisplace(d2.p(), reinterpret_cast<const void*>(at - (uintptr_t(kMax) - 4)),
                             reinterpret_cast<const int32_t*>(hi.p()), 1, 2, 4);
                 EXPECT_TRUE(d2.holds(s0));
                 EXPECT_TRUE(src.holds(s0));
               }});
  for (Grid g : {Grid{3, 2, 12}, Grid{1, 3, -4}, Grid{2, 2, 12}, Grid{4, 1, kMax}})
    t.push_back(
        {"GFXDisplace " + str(g.columns) + " x " + str(g.rows) + " stride " + str(g.dstStride),
         [g, &rng](Flush f) {
           const size_t srcBytes = 16;
           const model::Bytes in = random_bytes(rng, srcBytes);
           std::vector<int32_t> offsets(size_t(g.columns) * size_t(g.rows));
           for (auto& o : offsets) o = rng.in(0, int32_t(srcBytes) - 4);
           // Offsets are drawn from 0 to 12. The last is set to 12 so that the source's final
           // word, bytes 12 to 15, is read in each case and not by chance.
           offsets.back() = int32_t(srcBytes) - 4;
           // For Grid{1, 3, -4} this is 8, so the destination has 12 bytes and its first row
           // begins at byte 8. For Grid{2, 2, 12} it is 12, and bytes 8 to 11 lie between the
           // rows.
           const long long rowsSpan =
               g.rows == 1 ? 0 : std::abs((long long)g.dstStride) * (g.rows - 1);
           const size_t dn = size_t(rowsSpan + 4LL * g.columns);
           const long long first = g.dstStride < 0 ? rowsSpan : 0;
           // Random bytes and not zeros, so that a write into the gap between two rows is seen.
           const model::Bytes d0 = random_bytes(rng, dn);
           model::Bytes want = d0;
           model::displace(want, first, in, 0, offsets, g.columns, g.rows, g.dstStride);
           ByteBuf d(d0, f), s(in, f);
           // Turns the signed offsets into unsigned words, because Buf holds those. The bits stay
           // as they are, and the cast in the call reads them as signed again.
           Pixels offs(offsets.begin(), offsets.end());
           Buf o(offs, f);
           GFXDisplace(reinterpret_cast<uint32_t*>(d.p() + first), s.p(),
                       reinterpret_cast<const int32_t*>(o.p()), g.columns, g.rows, g.dstStride);
           EXPECT_TRUE(d.holds(want));
           EXPECT_TRUE(s.holds(in));
         }});
  struct Run {
    int32_t count, rows;
  };
  // A row is handled in groups of four pixels, so a count of 3 has no group however many rows
  // there are. Run{-4, -4} has a positive product although both numbers are negative.
  for (Run r : {Run{0, 1}, Run{3, 5}, Run{-1, 1}, Run{kMin, 1}, Run{4, 0}, Run{4, -1}, Run{4, kMin},
                Run{kMin, kMin}, Run{-4, -4}, Run{kMax, 0}, Run{0, kMax}, Run{3, kMax}})
    t.push_back({"GFXRGB24 count " + str(r.count) + " rows " + str(r.rows), [r](Flush f) {
                   each_path([&](bool, bool) {
                     ByteBuf empty({}, f);
                     GFXRGB24(empty.p(), reinterpret_cast<uint32_t*>(empty.p()), 0xFFFFFFFFu,
                              r.count, r.rows);
                     GFXRGB24(nullptr, nullptr, 0, r.count, r.rows);
                   });
                 }});
  // Pixels after the last whole group of a row are neither read nor written.
  for (Run r : {Run{4, 1}, Run{7, 1}, Run{5, 2}, Run{6, 2}, Run{16, 1}, Run{19, 3}})
    t.push_back({"GFXRGB24 count " + str(r.count) + " rows " + str(r.rows), [r, &rng](Flush f) {
                   // A group takes 4 pixels and gives 12 bytes. Count 5 with 2 rows has 2 groups:
                   // 8 pixels in and 24 bytes out. The second row follows the first group directly
                   // in both buffers, with no room for the fifth pixel.
                   const size_t groups = size_t(r.count / 4) * size_t(r.rows);
                   const Pixels s0 = rng.pixels(4 * groups);
                   const model::Bytes d0 = random_bytes(rng, 12 * groups);
                   model::Bytes want = d0;
                   model::rgb24(want, 0, s0, r.count, r.rows);
                   each_path([&](bool, bool) {
                     ByteBuf d(d0, f);
                     Buf s(s0, f);
                     // The third argument plays no part in the expected bytes: the model is not
                     // given it, and the cases above pass other values.
                     GFXRGB24(d.p(), s.p(), 0xDEADBEEFu, r.count, r.rows);
                     EXPECT_TRUE(d.holds(want));
                     EXPECT_TRUE(s.holds(s0));
                   });
                 }});
  // A pure function of one word, so there is no buffer to place and the Flush argument goes
  // unused.
  for (uint32_t v : {0u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0x000000FFu, 0x00FF0000u})
    t.push_back({"GFXDecodeRGB " + hex(v),
                 [v](Flush) { EXPECT_EQ(GFXDecodeRGB(v), model::decode_rgb(v)); }});
  run("copies and conversions", t);
}

using model::Effect;

// The three exports share one signature, so the effect just selects the function. An effect other
// than Put or Add ends up as Sub, here and in the helpers that follow.
void mask_call(Effect e, uint32_t* px, const GFXSize* ts, const uint32_t* bits, const GFXSize* ms,
               const GFXPoint* pos, uint32_t color) {
  (e == Effect::Put   ? GFXPutMonoBMP
   : e == Effect::Add ? GFXAddMonoBMP
                      : GFXSubMonoBMP)(px, ts, bits, ms, pos, color);
}
void glyph_call(Effect e, uint32_t* px, const GFXSize* ts, const GFXFont* f, int32_t g,
                const GFXPoint* pos, uint32_t color) {
  (e == Effect::Put   ? GFXPutMonoFontChr
   : e == Effect::Add ? GFXAddMonoFontChr
                      : GFXSubMonoFontChr)(px, ts, f, g, pos, color);
}
const char* effect_name(Effect e, bool font) {
  if (font)
    return e == Effect::Put   ? "GFXPutMonoFontChr"
           : e == Effect::Add ? "GFXAddMonoFontChr"
                              : "GFXSubMonoFontChr";
  return e == Effect::Put ? "GFXPutMonoBMP" : e == Effect::Add ? "GFXAddMonoBMP" : "GFXSubMonoBMP";
}

// The value expected of a single pixel that a set bit falls on. Mask and font cases share it and
// apply it to the pixels they list by hand.
uint32_t effect_on(Effect e, uint32_t p, uint32_t c) {
  return e == Effect::Put ? c : e == Effect::Add ? model::add(p, c, 3) : model::sub(p, c, 3);
}

// A position names the column of the mask's left edge and the line of its top row, with lines
// counted upward from the last row in memory. On a target 4 high, y = 3 is memory row 0 and y = 0
// is memory row 3.
TEST_F(BadInput, MasksAndFonts) {
  Table t;
  Rng rng(15);
  // Its four bytes are all different, so a byte that is dropped or lands in the wrong place
  // changes the result.
  constexpr uint32_t kColor = 0x80402010u;
  for (Effect e : {Effect::Put, Effect::Add, Effect::Sub}) {
    const std::string name = effect_name(e, false);
    // Nothing to draw: an empty mask, an empty target, or a position that
    // puts the whole mask outside the target. The target and the strip are
    // guard pages.
    struct Nothing {
      GFXSize target, mask;
      GFXPoint pos;
    };
    // x = 4 is the first column to the right of the target, and -3 with a width of 3 ends at
    // column -1. The mask kMax wide at x = kMin comes nearest to overflowing: its last column is
    // -2, still outside.
    for (Nothing n : {Nothing{{4, 4}, {0, 3}, {0, 0}}, Nothing{{4, 4}, {-1, 3}, {0, 3}},
                      Nothing{{4, 4}, {kMin, kMax}, {0, 3}}, Nothing{{4, 4}, {3, 0}, {0, 3}},
                      Nothing{{4, 4}, {3, -1}, {0, 3}}, Nothing{{4, 4}, {kMax, kMin}, {0, 3}},
                      Nothing{{0, 0}, {3, 3}, {0, 0}}, Nothing{{-1, -1}, {3, 3}, {0, 0}},
                      Nothing{{kMin, kMin}, {3, 3}, {0, 0}}, Nothing{{kMax, 0}, {3, 3}, {0, 0}},
                      Nothing{{0, kMax}, {3, 3}, {0, 0}}, Nothing{{4, 4}, {3, 3}, {0, -1}},
                      Nothing{{4, 4}, {3, 3}, {0, kMin}}, Nothing{{4, 4}, {3, 3}, {0, kMax}},
                      Nothing{{4, 4}, {3, 3}, {kMin, 0}}, Nothing{{4, 4}, {3, 3}, {kMax, 0}},
                      Nothing{{4, 4}, {3, 3}, {4, 0}}, Nothing{{4, 4}, {3, 3}, {-3, 0}},
                      Nothing{{4, 4}, {kMax, kMax}, {kMin, 0}}})
      t.push_back({name + " target " + str(n.target.width) + " x " + str(n.target.height) +
                       ", mask " + str(n.mask.width) + " x " + str(n.mask.height) + " at " +
                       str(n.pos.x) + ", " + str(n.pos.y),
                   [=](Flush f) {
                     Buf empty({}, f);
                     // The sizes and the position are real objects and may be read; just the
                     // pixels and the mask's bits must stay untouched.
                     mask_call(e, empty.p(), &n.target, empty.p(), &n.mask, &n.pos, kColor);
                   }});
    // Huge masks of which only a corner lands on the target: only the bits
    // drawn are read, from a one-word strip.
    struct Corner {
      GFXSize mask;
      GFXPoint pos;
      // Mask rows follow each other in the strip without padding. A mask 2 wide at {3, 1} shows
      // just its column 0: bit 0 lands on element 11, and the next row begins at bit 2, which
      // lands on element 15.
      std::vector<std::pair<int, int>> hits;  // (strip bit, target element)
    };
    for (const Corner& c :
         {Corner{{kMax, 1}, {3, 0}, {{0, 15}}}, Corner{{kMax, kMax}, {2, 0}, {{0, 14}, {1, 15}}},
          Corner{{1, kMax}, {0, 0}, {{0, 12}}}, Corner{{2, kMax}, {3, 1}, {{0, 11}, {2, 15}}},
          Corner{{4, 2}, {0, 3}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}}})
      t.push_back({name + " mask " + str(c.mask.width) + " x " + str(c.mask.height) + " at " +
                       str(c.pos.x) + ", " + str(c.pos.y),
                   [=, &rng](Flush f) {
                     const GFXSize target{4, 4};
                     const Pixels init = rng.pixels(16);
                     // All 32 bits are set, so a pixel drawn by mistake is seen whichever bit it
                     // was read from.
                     Buf px(init, f), strip({0xFFFFFFFFu}, f);
                     mask_call(e, px.p(), &target, strip.p(), &c.mask, &c.pos, kColor);
                     // Starts as the untouched image; the pixels not named in hits must keep their
                     // values.
                     Pixels want = init;
                     for (auto [bit, at] : c.hits)
                       want[size_t(at)] = effect_on(e, init[size_t(at)], kColor);
                     EXPECT_TRUE(px.holds(want));
                   }});
  }
  // Fonts. Glyph tables and strips hold exactly what the glyphs use.
  for (Effect e : {Effect::Put, Effect::Add, Effect::Sub}) {
    const std::string name = effect_name(e, true);
    struct Glyph {
      int32_t height;
      GFXGlyph g;
      GFXPoint pos;
    };
    // A font with a height of 0 or less, or a glyph with no width, draws nothing. At x = kMin even
    // a glyph 65535 wide ends far to the left of column 0, while kMax as a height must not
    // overflow when it is joined with y = -1.
    for (Glyph g :
         {Glyph{0, {0, 3}, {0, 3}}, Glyph{-1, {0, 3}, {0, 3}}, Glyph{kMin, {0, 3}, {0, 3}},
          Glyph{2, {0, 0}, {0, 3}}, Glyph{2, {31, 0}, {0, 3}}, Glyph{kMax, {0, 3}, {0, -1}},
          Glyph{2, {0, 3}, {kMin, 3}}, Glyph{2, {0, 65535}, {kMin, 3}},
          Glyph{2, {0, 3}, {kMax, 3}}})
      t.push_back(
          {name + " height " + str(g.height) + ", glyph {" + std::to_string(g.g.offset) + ", " +
               std::to_string(g.g.width) + "} at " + str(g.pos.x) + ", " + str(g.pos.y),
           [=](Flush f) {
             const GFXSize target{4, 4};
             // A glyph entry is packed into one word, with the offset in the low half and the
             // width in the high half: {0, 3} becomes 0x00030000. This holds the entry that may be
             // read, while the strip and the target are guard pages.
             Buf empty({}, f), glyphs({uint32_t(g.g.offset) | uint32_t(g.g.width) << 16}, f);
             const GFXFont font{
                 empty.p(), 32, g.height, reinterpret_cast<const GFXGlyph*>(glyphs.p()), "A", 0};
             glyph_call(e, empty.p(), &target, &font, 0, &g.pos, kColor);
           }});
    // The widest glyph at the last strip column, clipped to the target:
    // only the bits drawn are read, from a strip that ends after them.
    t.push_back({name + " glyph {65535, 65535} at the right edge", [=, &rng](Flush f) {
                   const GFXSize target{4, 2};
                   const Pixels init = rng.pixels(8);
                   // Strip rows of 131072 bits. At x = 1 columns 1 to 3 land: row 0
                   // reads bits 65535 to 65537, row 1 bits 196607 to 196609.
                   Pixels bits(196609 / 32 + 1, 0);
                   bits[65535 / 32] = 0x80000000u;   // bit 65535: column 1 of memory row 0
                   bits[196607 / 32] = 0x80000000u;  // bit 196607: column 1 of memory row 1
                   bits[196608 / 32] = 0x3u;         // bits 196608, 196609: columns 2, 3
                   // The word 0xFFFFFFFF is a glyph with offset and width both 65535. The strip
                   // has 6145 words and ends with the one that holds bits 196608 and 196609.
                   Buf strip(bits, f), px(init, f), glyphs({0xFFFFFFFFu}, f);
                   const GFXFont font{strip.p(), 131072,
                                      2,         reinterpret_cast<const GFXGlyph*>(glyphs.p()),
                                      nullptr,   0};
                   const GFXPoint pos{1, 1};  // glyph row 0 on memory row 0
                   glyph_call(e, px.p(), &target, &font, 0, &pos, kColor);
                   Pixels want = init;
                   // Element 1 is column 1 of row 0, and 5 to 7 are columns 1 to 3 of row 1.
                   // Elements 2 and 3 are inside the glyph too, but their bits, 65536 and 65537,
                   // are 0.
                   for (int at : {1, 5, 6, 7})
                     want[size_t(at)] = effect_on(e, init[size_t(at)], kColor);
                   EXPECT_TRUE(px.holds(want));
                 }});
  }
  // Strings: an empty string, an empty map, characters that are not in the
  // map, draw types outside 0 to 2, extreme spacings.
  model::Font mf;
  mf.stripWidth = 8;
  mf.height = 2;
  // Two strip rows of 8 bits in one word: the low byte is row 0 and the byte above it is row 1.
  mf.bits = {0b01001011u | 0b10110101u << 8};
  // Offset and width of four glyphs side by side: 0 + 2, 2 + 3, 5 + 1 and 6 + 2, which ends at 8,
  // the strip's width.
  mf.glyphs = {{0, 2}, {2, 3}, {5, 1}, {6, 2}};
  mf.spacing = 1;
  struct Text {
    std::string text, map;
    int32_t drawType, spacing;
    GFXPoint pos;
  };
  // D is missing from the map ABCA. The A at the end of that map repeats the first one, which must
  // win. Characters above 7F are negative where char is signed. Eighteen Cs of width 1 with a
  // spacing of -1 advance by 0 and are drawn on the same spot.
  for (const Text& s :
       {Text{"", "ABCA", 0, 1, {0, 1}}, Text{"ABC", "", 0, 1, {0, 1}},
        Text{"XYZ\x7F\x80\xFF", "ABCA", 0, 1, {0, 1}}, Text{"ABC", "ABCA", 3, 1, {0, 1}},
        Text{"ABC", "ABCA", -1, 1, {0, 1}}, Text{"ABC", "ABCA", kMin, 1, {0, 1}},
        Text{"ABC", "ABCA", 0x100, 1, {0, 1}}, Text{"ADBC", "ABCA", 0, 1, {0, 1}},
        Text{"\xFF\x80", "A\x80\xFF", 1, 0, {2, 1}}, Text{"AAAA", "ABCA", 0, kMax, {0, 1}},
        Text{"ABAB", "ABCA", 2, kMin, {3, 1}}, Text{"CCCCCCCCCCCCCCCCCC", "ABC", 0, -1, {2, 1}},
        Text{"AB", "ABCA", 0, 1, {kMax, 1}}, Text{"AB", "ABCA", 0, 1, {kMin, 1}},
        Text{"AB", "ABCA", 0, 1, {0, kMax}}, Text{"AB", "ABCA", 0, 1, {0, kMin}}})
    t.push_back({"GFXDrawString \"" + s.text + "\" map \"" + s.map + "\" type " + str(s.drawType) +
                     " spacing " + str(s.spacing) + " at " + str(s.pos.x) + ", " + str(s.pos.y),
                 [=, &rng](Flush f) {
                   const GFXSize target{16, 4};
                   const Pixels init = rng.pixels(64);
                   // The model pen in 64 bits, the library's in 32: they agree
                   // wherever a glyph can land.
                   Pixels want = init;
                   // A copy, since the map differs from case to case. Its spacing is set to 0
                   // because the loop below moves the pen itself and asks the model for one glyph
                   // at a time.
                   model::Font font = mf;
                   font.charMap = s.map;
                   font.spacing = 0;
                   // With a draw type outside 0 to 2 the loop is skipped, and the expected image
                   // is the one it started from.
                   if (s.drawType >= 0 && s.drawType <= 2) {
                     int64_t pen = s.pos.x;
                     for (char c : s.text) {
                       const size_t j = s.map.find(c);
                       // A character that is not in the map draws nothing and does not move the
                       // pen either.
                       if (j == std::string::npos) continue;
                       // Cutting the pen to 32 bits can bring it back onto the target. For AAAA
                       // with a spacing of kMax an advance is 2 + 2147483647, so the third pen is
                       // at 4294967298, which becomes 2, and that glyph is visible.
                       const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(pen));
                       model::glyph(want, 0, target, font, int32_t(j), {x, s.pos.y},
                                    Effect(s.drawType), kColor);
                       pen += int64_t{mf.glyphs[j].width} + s.spacing;
                     }
                   }
                   Buf px(init, f), strip(mf.bits, f);
                   Pixels glyphs;
                   for (auto g : mf.glyphs) glyphs.push_back(g.offset | uint32_t(g.width) << 16);
                   // Cut to as many entries as the map has characters, so that looking up a glyph
                   // beyond them faults. An empty map keeps one entry.
                   glyphs.resize(std::max<size_t>(1, s.map.size()));
                   Buf gl(glyphs, f);
                   // The terminating 0 is copied as well and is the buffer's last byte. A scan
                   // that runs past the end of the map or of the text reaches the guard page.
                   ByteBuf map(model::Bytes(s.map.c_str(), s.map.c_str() + s.map.size() + 1), f);
                   ByteBuf text(model::Bytes(s.text.c_str(), s.text.c_str() + s.text.size() + 1),
                                f);
                   const GFXFont gf{strip.p(),
                                    mf.stripWidth,
                                    mf.height,
                                    reinterpret_cast<const GFXGlyph*>(gl.p()),
                                    reinterpret_cast<const char*>(map.p()),
                                    s.spacing};
                   GFXDrawString(px.p(), &target, &gf, reinterpret_cast<const char*>(text.p()),
                                 &s.pos, kColor, s.drawType);
                   EXPECT_TRUE(px.holds(want));
                 }});
  run("masks and fonts", t);
}

// Covers rectangles, straight lines and the three general line exports, which all take their
// target and colours from a GFXSurface.
TEST_F(BadInput, Primitives) {
  Table t;
  Rng rng(16);
  // The width is odd, so a row cannot be handled in pairs of pixels without one left over.
  constexpr int32_t W = 5, H = 4;
  // The common surface, with the pitch in bytes. Cases overwrite the fields their export should
  // not read with extreme values, so that a use of them shows.
  auto surface = [](uint32_t* px, int32_t mode) {
    GFXSurface s{};
    s.pixels = px;
    s.width = W;
    s.height = H;
    s.color = 0x01204080u;
    s.mode = mode;
    s.color2 = 0x00606060u;
    s.alpha = 128;
    s.pitch = 4 * W;
    return s;
  };
  using Prim = void (*)(const GFXSurface*, const GFXRect*);
  struct Named {
    const char* name;
    Prim call;
  };
  // The cases below compare these function pointers to learn which fields of the rectangle count
  // for an export.
  const Named prims[] = {{"GFXFillRect", GFXFillRect},
                         {"GFXDrawHorizontalLine", GFXDrawHorizontalLine},
                         {"GFXDrawVerticalLine", GFXDrawVerticalLine}};
  // Empty rectangles, with coordinates far outside the surface; the
  // surface's pixels are a guard page.
  for (const Named& p : prims)
    for (GFXRect r :
         {GFXRect{kMin, 0, kMax, -1}, GFXRect{0, kMin, 0, kMax}, GFXRect{kMax, kMax, kMin, kMin},
          GFXRect{5, 0, 0, kMax - 1}, GFXRect{kMax, kMin, kMin, kMax - 1}, GFXRect{0, 1, 0, 0},
          GFXRect{3, kMax, 0, kMin}})
      for (int32_t mode : {0, 1, 2, 3}) {
        // Only those empty in the fields that the export reads.
        const bool cols = r.right < r.left, rows = r.bottom < r.top;
        // Both ends of a rectangle belong to it, so it is empty as soon as right is less than left
        // by 1. {0, 1, 0, 0} has no rows but does have column 0: it is a case for the fill and the
        // vertical line, and not for the horizontal one.
        const bool empty = p.call == GFXFillRect             ? cols || rows
                           : p.call == GFXDrawHorizontalLine ? cols
                                                             : rows;
        if (!empty) continue;
        t.push_back({std::string(p.name) + " rect {" + str(r.left) + ", " + str(r.top) + ", " +
                         str(r.right) + ", " + str(r.bottom) + "} mode " + str(mode),
                     [=](Flush f) {
                       each_path([&](bool, bool) {
                         Buf px({}, f);
                         GFXSurface s = surface(px.p(), mode);
                         s.width = kMax;
                         p.call(&s, &r);
                       });
                     }});
      }
  // Codes that draw nothing, on a rectangle as tall as the 32-bit range
  // allows; the pixels are a guard page.
  for (const Named& p : prims)
    for (int32_t mode : {3, 4, -1, kMin, kMax, 0x100, 0x103}) {
      if (mode == GFXMODE_ADDS && p.call == GFXFillRect) continue;  // that one draws
      t.push_back(
          {std::string(p.name) + " mode " + str(mode) + " on a huge rectangle", [=](Flush f) {
             Buf px({}, f);
             GFXSurface s = surface(px.p(), mode);
             s.width = s.height = kMax;  // rows that step through all memory
             // As both ends count, 0 to kMax - 1 is kMax columns, the largest number that a signed
             // 32-bit count can hold.
             const GFXRect r{0, 0, kMax - 1, kMax - 1};
             p.call(&s, &r);
           }});
    }
  // Exact surfaces: the whole surface, its corner pixels; top and right
  // fields that the export does not read hold extreme values.
  for (const Named& p : prims)
    for (GFXRect r :
         {GFXRect{0, 0, W - 1, H - 1}, GFXRect{0, 0, 0, 0}, GFXRect{W - 1, H - 1, W - 1, H - 1},
          GFXRect{W - 1, 0, W - 1, H - 1}, GFXRect{0, H - 1, W - 1, H - 1}})
      for (int32_t mode : {0, 1, 2, 3}) {
        // The library gets this copy, and the model gets the plain r. If an export did read the
        // field that is changed, its pixels would differ from the model's.
        GFXRect call = r;
        // The horizontal line takes its row from bottom, and the vertical line takes its column
        // from left.
        if (p.call == GFXDrawHorizontalLine) call.top = kMin;
        if (p.call == GFXDrawVerticalLine) call.right = kMax;
        t.push_back({std::string(p.name) + " rect {" + str(call.left) + ", " + str(call.top) +
                         ", " + str(call.right) + ", " + str(call.bottom) + "} mode " + str(mode),
                     [=, &rng](Flush f) {
                       const Pixels init = rng.pixels(W * H);
                       each_path([&](bool mmx, bool) {
                         Pixels want = init;
                         const model::Surface ms{0, W, H, 0x01204080u, mode, 0x00606060u};
                         if (p.call == GFXFillRect) model::fill_rect(want, ms, r);
                         if (p.call == GFXDrawHorizontalLine) model::horizontal_line(want, ms, r);
                         // Of the three, the vertical line alone has expected pixels that depend
                         // on the MMX switch.
                         if (p.call == GFXDrawVerticalLine) model::vertical_line(want, ms, r, mmx);
                         Buf px(init, f);
                         const GFXSurface s = surface(px.p(), mode);
                         p.call(&s, &call);
                         EXPECT_TRUE(px.holds(want));
                       });
                     }});
      }
  // Lines between the corners and along the edges of an exact surface.
  const GFXPoint corners[] = {{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}, {2, 0}, {0, 2}};
  // Goes through the ordered pairs, so a line is drawn in both directions, and a pair of equal
  // points gives a line of a single pixel.
  for (GFXPoint a : corners)
    for (GFXPoint b : corners) {
      const std::string ends =
          " (" + str(a.x) + ", " + str(a.y) + ") to (" + str(b.x) + ", " + str(b.y) + ")";
      // Bresenham, with a pitch that rounds toward zero and a negative one.
      for (int32_t pitch : {4 * W, 4 * W + 3, -4 * W, -4 * W - 3})
        t.push_back({"GFXDrawLine" + ends + " pitch " + str(pitch), [=, &rng](Flush f) {
                       const Pixels init = rng.pixels(W * H);
                       // C++ division drops the remainder toward zero: 23 / 4 is 5 and -23 / 4 is
                       // -5. The pitches with 3 bytes more must therefore draw the same as those
                       // without.
                       const int32_t step = pitch / 4;
                       // With a negative step, row 0 is the last one in memory, so the surface
                       // pointer is moved to element 15 and the rows go down from there.
                       const long long origin = step < 0 ? (long long)(H - 1) * W : 0;
                       Pixels want = init;
                       for (GFXPoint q : model::line(a, b))
                         want[size_t(origin + (long long)q.y * step + q.x)] = 0x01204080u;
                       Buf px(init, f);
                       GFXSurface s = surface(px.p() + origin, 0);
                       s.pitch = pitch;
                       // Mode and alpha must have no say in a solid line, so both get a value that
                       // no drawing code could make sense of.
                       s.mode = kMin;
                       s.alpha = kMin;
                       EXPECT_EQ(GFXDrawLine(&s, &a, &b), 1);
                       EXPECT_TRUE(px.holds(want));
                     }});
      // The antialiased line writes a second pixel beside the tracked one:
      // keep it on the surface by drawing into the rows (columns) that allow it.
      const auto plots = model::aa_line(a, b, 0x00FF8040u);
      bool onSurface = true;
      for (const auto& q : plots) onSurface &= q.x >= 0 && q.x < W && q.y >= 0 && q.y < H;
      if (onSurface)
        t.push_back({"GFXDrawAALine" + ends, [=, &rng](Flush f) {
                       const Pixels init = rng.pixels(W * H);
                       Pixels want = init;
                       // The model gives finished values, so they are assigned in order, and if a
                       // pixel comes up twice the later value stands.
                       for (const auto& q : plots) want[size_t(q.y * W + q.x)] = q.value;
                       Buf px(init, f);
                       GFXSurface s = surface(px.p(), kMin);
                       s.color = 0x00FF8040u;
                       // This line steps from row to row by the width and not by the pitch, so an
                       // absurd pitch must change nothing. The blended line below is tested in the
                       // same way.
                       s.pitch = kMin;
                       EXPECT_EQ(GFXDrawAALine(&s, &a, &b), 1);
                       EXPECT_TRUE(px.holds(want));
                     }});
      // 256, -1 and the two ends of the range lie outside 0 to 255. The whole value is handed to
      // the model, which has to treat it as the library does.
      for (int32_t alpha : {0, 255, 256, -1, kMin, kMax})
        t.push_back({"GFXDrawLineBlend" + ends + " alpha " + str(alpha), [=, &rng](Flush f) {
                       const Pixels init = rng.pixels(W * H);
                       Pixels want = init;
                       for (GFXPoint q : model::blend_line(a, b)) {
                         uint32_t& p = want[size_t(q.y * W + q.x)];
                         // Mixes into the value already there, so the expected image follows the
                         // order of the model's points, as the drawing does.
                         p = model::blend_mix(p, 0xAABBCCDDu, alpha);
                       }
                       Buf px(init, f);
                       GFXSurface s = surface(px.p(), kMax);
                       s.color = 0xAABBCCDDu;
                       s.alpha = alpha;
                       s.pitch = kMin;
                       EXPECT_EQ(GFXDrawLineBlend(&s, &a, &b), 1);
                       EXPECT_TRUE(px.holds(want));
                     }});
    }
  // Lines whose ends lie more than 2^31 apart on an axis: the difference
  // wraps in 32 bits to a short length. Horizontal and vertical lines start
  // at the smaller coordinate; the blended line steps toward the side where
  // its other end lies. With y * rowStep wrapping too, the pixels land at
  // the start of the buffer. The solid line does not read the width, so the
  // checked build has no columns to check it against.
  struct Far {
    const char* name;
    GFXPoint a, b;
    // In pixels. The solid line gets it as a pitch, multiplied by 4; the blended line gets it as
    // the width.
    int32_t rowStep;
    std::vector<int32_t> offsets;  // the pixels written
    bool solid;                    // GFXDrawLine walks it the same way
  };
  // For the horizontal row, kMin * 5 wraps to kMin, and adding x = kMin wraps to 0. The length
  // kMax - kMin wraps to -1, a single step, so elements 0 and 1 are drawn. With a row step of 2,
  // kMin * 2 wraps to 0 and x = 1 gives elements 1 and 3.
  const Far apart[] = {
      {"horizontal", {kMin, kMin}, {kMax, kMin}, W, {0, 1}, true},
      {"vertical", {kMin + 2, kMin}, {kMin + 2, kMax}, W, {2, 2 + W}, true},
      {"vertical, even row step", {1, kMin}, {1, kMax}, 2, {1, 3}, true},
      {"slanted", {0, kMin}, {3, kMax}, 4, {0, 1, 2, 7}, false},
  };
  for (const Far& l : apart)
    for (bool swap : {false, true}) {
      // The same offsets are expected with the ends exchanged, so the result must not depend on
      // which end is given first.
      const GFXPoint a = swap ? l.b : l.a, b = swap ? l.a : l.b;
      const std::string name = std::string(l.name) + (swap ? ", reversed" : "");
      if (l.solid)
        t.push_back({"GFXDrawLine far ends " + name, [=, &rng](Flush f) {
                       const Pixels init = rng.pixels(W * H);
                       Pixels want = init;
                       for (int32_t o : l.offsets) want[size_t(o)] = 0x01204080u;
                       Buf px(init, f);
                       GFXSurface s = surface(px.p(), 0);
                       s.width = s.height = 0;
                       s.pitch = 4 * l.rowStep;
                       EXPECT_EQ(GFXDrawLine(&s, &a, &b), 1);
                       EXPECT_TRUE(px.holds(want));
                     }});
#ifdef GFX_CHECKED  // which checks the columns against the row step
      // Leaves out the two lines with a negative x. The vertical line at x = 1 with a row step of
      // 2 and the slanted one, at 0 to 3 with a row step of 4, stay in.
      if (std::min(a.x, b.x) < 0 || std::max(a.x, b.x) >= l.rowStep) continue;
#endif
      t.push_back({"GFXDrawLineBlend far ends " + name, [=, &rng](Flush f) {
                     const Pixels init = rng.pixels(W * H);
                     Pixels want = init;
                     for (int32_t o : l.offsets)
                       want[size_t(o)] = model::blend_mix(want[size_t(o)], 0xAABBCCDDu, 77);
                     Buf px(init, f);
                     GFXSurface s = surface(px.p(), 0);
                     s.width = l.rowStep;
                     s.height = 0;
                     s.color = 0xAABBCCDDu;
                     s.alpha = 77;
                     EXPECT_EQ(GFXDrawLineBlend(&s, &a, &b), 1);
                     EXPECT_TRUE(px.holds(want));
                   }});
    }
  run("primitives", t);
}

// No window system call reaches a window the process does not have; bad
// handles and any opacity return quietly.
TEST_F(BadInput, Window) {
  // There is no result to compare: these cases pass if the call comes back.
  Table t;
#ifdef _WIN32
  // A window handle is a pointer on Windows and a plain number elsewhere, so the same three
  // values, zero, all bits set and an arbitrary one, are written in two ways.
  const GFXWindow handles[] = {nullptr, reinterpret_cast<GFXWindow>(~uintptr_t{0}),
                               reinterpret_cast<GFXWindow>(uintptr_t{0x12345678})};
#else
  const GFXWindow handles[] = {0, ~GFXWindow{0}, 0x12345678};
#endif
  for (GFXWindow w : handles)
    for (int32_t opacity : {0, 255, 256, 257, 512, -1, kMin, kMax})
      t.push_back({"GFXSetLayerAlpha opacity " + str(opacity), [w, opacity](Flush) {
                     GFXSetLayerAlpha(w, opacity);
                     // Reached just when the call has returned. It states that this is the whole
                     // expectation, so the lambda does not look as if a check had been forgotten.
                     SUCCEED();
                   }});
  run("window", t);
}

}  // namespace
}  // namespace gfxtest
