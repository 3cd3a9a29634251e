// SPDX-License-Identifier: MIT
// When each export leaves the MMX state released, seen through the x87 tag
// word: the state is put in use before the call, and the call either
// releases it or leaves it as it was.
#include <cctype>
#include <string>

#include "support.h"

namespace gfxtest {
namespace {

// Checks what exported calls do to the MMX state under chosen switch settings. A table row
// supplies the switches, the call and two expectations; two parameterised tests apply the switches
// with set_paths and hand the call to a probe, one starting with the state in use, the other with
// it released. Together the two answers tell a call that releases from one that leaves the state
// alone and one that puts it in use. The rows share one pixel buffer, whose contents carry over
// between calls. The remaining tests check the probe and the switch setters themselves.
struct Switch {
  // A row gives these in the order mmx, lock, sse, so {false, true, true} means lock and SSE
  // without MMX, and a row with two values runs without SSE.
  bool mmx, lock, sse = false;
};

// The expectations go with opposite starting states, so a row may set at most one of released and
// inUse for a locked call that does work.
struct PolicyCase {
  const char* what;
  Switch sw;
  // A plain function pointer, so the lambdas in the table can capture nothing and must reach the
  // buffer and rectangles at namespace scope.
  void (*call)();
  // The answer expected from releases_mmx. False covers both a call that never touched the state
  // and one that used it without releasing; inUse separates the two.
  bool released;
  // Where the wide paths run in MMX registers: a call that starts with the
  // state released comes back with it in use (an export that honours the
  // lock, under the lock, with work to do).
  bool inUse = false;
};

#if defined(GFX_TEST_MMX_RUNG)
// Lets the inUse column of the table count; without the macro the second test expects false for
// every row.
constexpr bool kMmxRegisters = true;
#else
constexpr bool kMmxRegisters = false;
#endif

// Two-buffer calls use px and px + 8 as halves of eight pixels, so a larger count in a row would
// run past the end.
uint32_t px[16];
// The 4 x 4 size covers the 16 pixels of px exactly. Fields not set here stay zero, among them
// color2, the ceiling of the capped add.
GFXSurface surf(int32_t mode) {
  GFXSurface s{};
  s.pixels = px;
  s.width = 4;
  s.height = 4;
  s.color = 0x01010101;
  s.mode = mode;
  return s;
}
// Both edges are inclusive: columns 0 to 2 on rows 0 and 1, which is three pixels on each of two
// rows.
const GFXRect kRect{0, 0, 2, 1};
// Top 2 exceeds bottom 1, so a walk over the rows ends at once although the columns are valid.
const GFXRect kNoRows{0, 2, 2, 1};

const PolicyCase kCases[] = {
    // Row operations: always wide, released unless locked, untouched without rows.
    {"add value", {false, false}, [] { GFXAddValue(px, px, 1, 3, 0, 1); }, true},
    {"add value, locked", {true, true}, [] { GFXAddValue(px, px, 1, 3, 0, 1); }, false, true},
    {"add value, count 0", {false, false}, [] { GFXAddValue(px, px, 1, 0, 0, 1); }, true},
    {"add value, no rows", {true, false}, [] { GFXAddValue(px, px, 1, 3, 0, 0); }, false},
    {"capped add", {false, false}, [] { GFXAddsValue(px, px, 1, 2, 3, 0, 2); }, true},
    {"capped add, locked", {false, true}, [] { GFXAddsValue(px, px, 1, 2, 3, 0, 2); }, false, true},
    {"capped add, negative rows",
     {false, false},
     [] { GFXAddsValue(px, px, 1, 2, 3, 0, -1); },
     false},
    {"sub value", {true, false}, [] { GFXSubValue(px, px, 1, 3, 4, 2); }, true},
    {"sub value, locked", {false, true}, [] { GFXSubValue(px, px, 1, 3, 4, 2); }, false, true},
    // Fill: the wide path releases always; the plain path and empty spans never.
    {"wide fill", {true, false}, [] { GFXFill(px, 1, 5); }, true},
    {"wide fill, locked", {true, true}, [] { GFXFill(px, 1, 5); }, true},
    {"wide fill, count 0", {true, false}, [] { GFXFill(px, 1, 0); }, false},
    {"plain fill", {false, false}, [] { GFXFill(px, 1, 5); }, false},
    // Pset: only the wide add and subtract, unless locked.
    {"wide pset add", {true, false}, [] { GFXPset(px, 1, GFXMODE_ADD); }, true},
    {"wide pset sub, locked", {true, true}, [] { GFXPset(px, 1, GFXMODE_SUB); }, false, true},
    {"plain pset add", {false, false}, [] { GFXPset(px, 1, GFXMODE_ADD); }, false},
    {"pset fill", {true, false}, [] { GFXPset(px, 1, GFXMODE_FILL); }, false},
    {"pset capped add", {true, false}, [] { GFXPset(px, 1, GFXMODE_ADDS); }, false},
    // The switches themselves.
    {"enable mmx", {false, false}, [] { GFXEnableMMX(1); }, false},
    {"enable sse", {true, false}, [] { GFXEnableSSE(1); }, false},
    {"lock", {true, false}, [] { GFXLockEMMS(1); }, false},
    {"clear a set lock", {true, true}, [] { GFXLockEMMS(0); }, true},
    {"clear a set lock, mmx off", {false, true}, [] { GFXLockEMMS(0); }, false},
    {"clear a clear lock", {true, false}, [] { GFXLockEMMS(0); }, false},
    {"lock with 256 is a clear", {true, true}, [] { GFXLockEMMS(256); }, true},
    // Rectangles and lines: as the span operation they run.
    {"fill rect",
     {true, true},
     [] {
       // Lock and MMX are both on and a release is still expected, because a filling rectangle
       // follows the wide fill, which ignores the lock.
       auto s = surf(GFXMODE_FILL);
       GFXFillRect(&s, &kRect);
     },
     true},
    {"fill rect, plain",
     {false, false},
     [] {
       auto s = surf(GFXMODE_FILL);
       GFXFillRect(&s, &kRect);
     },
     false},
    {"add rect",
     {false, false},
     [] {
       // A release is expected with both switches clear, since the row operations do not depend on
       // them for the wide path.
       auto s = surf(GFXMODE_ADD);
       GFXFillRect(&s, &kRect);
     },
     true},
    {"add rect, locked",
     {true, true},
     [] {
       auto s = surf(GFXMODE_ADD);
       GFXFillRect(&s, &kRect);
     },
     false,
     true},
    {"capped rect",
     {false, false},
     [] {
       auto s = surf(GFXMODE_ADDS);
       GFXFillRect(&s, &kRect);
     },
     true},
    {"rect without rows",
     {false, false},
     [] {
       auto s = surf(GFXMODE_ADD);
       GFXFillRect(&s, &kNoRows);
     },
     false},
    {"rect, unknown mode",
     {true, false},
     [] {
       // Mode 5 matches none of the drawing modes, so no span operation runs even with MMX on.
       auto s = surf(5);
       GFXFillRect(&s, &kRect);
     },
     false},
    {"horizontal fill",
     {true, true},
     [] {
       auto s = surf(GFXMODE_FILL);
       GFXDrawHorizontalLine(&s, &kRect);
     },
     true},
    {"horizontal sub, locked",
     {true, true},
     [] {
       auto s = surf(GFXMODE_SUB);
       GFXDrawHorizontalLine(&s, &kRect);
     },
     false,
     true},
    {"horizontal sub",
     {false, false},
     [] {
       auto s = surf(GFXMODE_SUB);
       GFXDrawHorizontalLine(&s, &kRect);
     },
     true},
    {"horizontal capped add",
     {true, false},
     [] {
       // Unlike the capped rectangle above, this draws nothing and leaves the state alone;
       // model::horizontal_line returns early for the same mode.
       auto s = surf(GFXMODE_ADDS);
       GFXDrawHorizontalLine(&s, &kRect);
     },
     false},
    {"vertical line",
     {true, false},
     [] {
       auto s = surf(GFXMODE_ADD);
       GFXDrawVerticalLine(&s, &kRect);
     },
     true},
    {"vertical line, no pixels",
     {true, false},
     [] {
       // The vertical line releases even when it has no pixels, where a rectangle without rows
       // does not.
       auto s = surf(GFXMODE_ADD);
       GFXDrawVerticalLine(&s, &kNoRows);
     },
     true},
    {"vertical line, plain",
     {false, false},
     [] {
       auto s = surf(GFXMODE_ADD);
       GFXDrawVerticalLine(&s, &kRect);
     },
     false},
    {"vertical line, locked",
     {true, true},
     [] {
       auto s = surf(GFXMODE_ADD);
       GFXDrawVerticalLine(&s, &kRect);
     },
     false,
     true},
    // Buffer arithmetic.
    {"wide add bmp", {true, true}, [] { GFXAddBMP(px, px + 8, 4); }, true},
    {"wide add bmp, no group", {true, false}, [] { GFXAddBMP(px, px + 8, 3); }, false},
    {"plain add bmp", {false, false}, [] { GFXAddBMP(px, px + 8, 4); }, false},
    {"wide sub bmp", {true, false}, [] { GFXSubBMP(px, px + 8, 5); }, true},
    {"wide reverse sub, locked", {true, true}, [] { GFXXSubBMP(px, px + 8, 8); }, true},
    {"wide reverse sub, no group", {true, true}, [] { GFXXSubBMP(px, px + 8, 0); }, false},
    {"scaled add", {true, true}, [] { GFXAddBMPScaling(px, px + 8, ~0u, 4); }, true},
    {"scaled add, one pixel", {true, false}, [] { GFXAddBMPScaling(px, px + 8, ~0u, 1); }, true},
    {"scaled add, no pixels", {true, false}, [] { GFXAddBMPScaling(px, px + 8, ~0u, 0); }, true},
    {"scaled add, plain", {false, false}, [] { GFXAddBMPScaling(px, px + 8, ~0u, 4); }, false},
    {"blacken", {true, false}, [] { GFXBlacken(px, px + 8, ~0u, 4); }, true},
    {"blacken, locked", {true, true}, [] { GFXBlacken(px, px + 8, ~0u, 4); }, false, true},
    {"whiten, one pixel", {true, false}, [] { GFXWhiten(px, px + 8, ~0u, 1); }, true},
    {"whiten, plain", {false, false}, [] { GFXWhiten(px, px + 8, ~0u, 4); }, false},
    {"overlay", {true, false, true}, [] { GFXOverlay(px, px + 8, 8); }, false},
    // The blend releases at every exit of either wide path.
    {"streaming blend", {false, true, true}, [] { GFXBlendBMP(px, px, px + 8, 1, 2, 8); }, true},
    {"streaming blend, no group",
     {false, false, true},
     [] { GFXBlendBMP(px, px, px + 8, 1, 2, 3); },
     true},
    {"pair blend, one pixel", {true, true}, [] { GFXBlendBMP(px, px, px + 8, 1, 2, 1); }, true},
    {"pair blend, none", {true, false}, [] { GFXBlendBMP(px, px, px + 8, 1, 2, -1); }, true},
    {"blend, both switches clear",
     {false, false},
     [] { GFXBlendBMP(px, px, px + 8, 1, 2, 8); },
     false},
    // Copies and conversions.
    {"blit", {false, true}, [] { GFXSIMDBlit(px, px + 8, 5); }, true},
    {"streaming blit", {false, true, true}, [] { GFXSIMDBlit(px, px + 8, 5); }, true},
    {"blit, nothing", {true, false, true}, [] { GFXSIMDBlit(px, px + 8, 0); }, false},
    {"blit, negative", {true, false}, [] { GFXSIMDBlit(px, px + 8, -3); }, false},
    {"rect blit", {false, true}, [] { GFXSIMDBlit2(px, px + 8, 2, 2, 16, 8); }, true},
    {"rect blit, empty", {false, false}, [] { GFXSIMDBlit2(px, px + 8, 0, 2, 16, 8); }, true},
    {"table", {true, false, true}, [] { GFXSIMDBlitTable(px, px, px, 4); }, false},
    {"displace",
     {true, false},
     [] {
       // Offsets count bytes from the source base, so 4 selects the second pixel.
       static const int32_t off[2] = {0, 4};
       GFXDisplace(px, px + 8, off, 2, 1, 8);
     },
     false},
    {"rgb24",
     {false, true},
     [] { GFXRGB24(reinterpret_cast<uint8_t*>(px), px + 8, 0, 4, 1); },
     true},
    {"rgb24, no group",
     {false, false},
     [] { GFXRGB24(reinterpret_cast<uint8_t*>(px), px + 8, 0, 3, 1); },
     true},
    {"decode rgb", {true, false}, [] { (void)GFXDecodeRGB(1); }, false},
    // Filters.
    {"sse monotone", {false, true, true}, [] { GFXMonotone(px, 9, 4); }, true},
    {"mmx monotone, one pixel", {true, true}, [] { GFXMonotone(px, 9, 1); }, true},
    {"plain monotone", {false, false}, [] { GFXMonotone(px, 9, 4); }, false},
    {"blur", {true, false}, [] { GFXBlur(px + 8, px, 2, 3); }, true},
    {"blur, locked", {true, true}, [] { GFXBlur(px + 8, px, 2, 3); }, false, true},
    {"plain blur", {false, false}, [] { GFXBlur(px + 8, px, 2, 3); }, false},
    {"add noise", {true, true}, [] { GFXAddNoise(px + 8, px, 255, 2, 2); }, true},
    {"sub noise, no rows", {true, false}, [] { GFXSubNoise(px + 8, px, 255, 2, 0); }, true},
    {"noise, amplitude 0", {true, false}, [] { GFXAddNoise(px + 8, px, 0, 2, 2); }, false},
    {"noise, plain", {false, false}, [] { GFXAddNoise(px + 8, px, 9, 2, 2); }, false},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.what; }

class MmxState : public Switches, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(MmxState, ReleasedExactlyAsDocumented) {
  // Without an MMX state the probe always answers false, and the rows that expect a release would
  // fail.
  GFXTEST_SKIP_WITHOUT_MMX_STATE();
  const PolicyCase& c = GetParam();
  GFXTEST_SKIP_UNLESS_SSE(c.sw.sse);
  // set_paths takes the lock last, while a row lists it second. The call must come before the
  // probe, because clearing a set lock can itself release the state.
  set_paths(c.sw.mmx, c.sw.sse, c.sw.lock);
  EXPECT_EQ(releases_mmx(c.call), c.released) << c.what;
}

// The probe releases the state before the call, so finding it in use afterwards can be put down to
// the call alone.
TEST_P(MmxState, InUseOnlyWhereTheLockKeepsIt) {
  GFXTEST_SKIP_WITHOUT_MMX_STATE();
  const PolicyCase& c = GetParam();
  GFXTEST_SKIP_UNLESS_SSE(c.sw.sse);
  set_paths(c.sw.mmx, c.sw.sse, c.sw.lock);
  EXPECT_EQ(leaves_mmx_in_use(c.call), kMmxRegisters && c.inUse) << c.what;
}

std::string case_name(const ::testing::TestParamInfo<PolicyCase>& param) {
  std::string name;
  // GoogleTest allows no spaces or punctuation in these names and needs them unique: "add value,
  // count 0" becomes addvaluecount0, and two rows that differ only in punctuation would collide.
  // The cast below keeps isalnum defined for negative chars.
  for (const char* c = param.param.what; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}
// Both parameterised tests run for every row, so a new row needs both expectations right.
INSTANTIATE_TEST_SUITE_P(Policy, MmxState, ::testing::ValuesIn(kCases), case_name);

TEST(MmxProbe, SeesBothStates) {
  GFXTEST_SKIP_WITHOUT_MMX_STATE();
  // The probe itself: nothing in between leaves the state in use, EMMS releases it.
  EXPECT_FALSE(releases_mmx([] {}));
#if defined(__i386__) || defined(__x86_64__)
  // The skip above acts at run time only, so the x86 instruction also needs the preprocessor guard
  // to build elsewhere.
  EXPECT_TRUE(releases_mmx([] { __asm__ __volatile__("emms"); }));
#endif
}

TEST(Switches, OnlyTheLowEightBitsCount) {
  // Observed through the pixel add, whose wide path also adds byte 3.
  for (int32_t v : {1, 255, 0x101, 256, 0x7F00, 0}) {
    GFXEnableMMX(v);
    uint32_t p = 0x10000000;
    // The wide add turns byte 3 from 0x10 into 0x11; the plain add leaves it. So 0x101 must behave
    // as on, and 256 and 0x7F00, whose low byte is zero, as off.
    GFXPset(&p, 0x01000001, GFXMODE_ADD);
    EXPECT_EQ(hex(p), hex((v & 0xFF) ? 0x11000001 : 0x10000001)) << v;
  }
  // A plain TEST does not run the Switches fixture, so the switch is put back by hand.
  GFXEnableMMX(0);
}

TEST(Switches, LockIsNotCounted) {
  GFXTEST_SKIP_WITHOUT_MMX_STATE();
  // MMX has to be on here: with it off, clearing a set lock releases nothing, as a table row
  // records.
  GFXEnableMMX(1);
  GFXLockEMMS(2);  // any non-zero byte locks
  EXPECT_FALSE(releases_mmx([] { GFXAddValue(px, px, 0, 1, 0, 1); }));
  GFXLockEMMS(1);
  // One clear undoes both sets, releasing once.
  EXPECT_TRUE(releases_mmx([] { GFXLockEMMS(0); }));
  // A row operation that releases again shows that the lock is really gone after the single clear.
  EXPECT_TRUE(releases_mmx([] { GFXAddValue(px, px, 0, 1, 0, 1); }));
  GFXEnableMMX(0);
}

}  // namespace
}  // namespace gfxtest
