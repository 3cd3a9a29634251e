// SPDX-License-Identifier: MIT
// Rectangles and axis lines against the reference model, and the documented
// cases. Rows count from the bottom.
#include <cstdlib>

#include "model.h"
#include "support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace gfxtest {
namespace {

// Two pages of memory, the second of which runs `touched` (once, from the
// fault handler) at the first access to it and then lets that access go on:
// a way to act at a known point in the middle of a call.
class PageTrap {
 public:
  explicit PageTrap(void (*touched)()) {
    current = this;
    touched_ = touched;
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
    base_ = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, 2 * page_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    DWORD was;
    VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &was);
    handler_ = AddVectoredExceptionHandler(1, on_fault);
#else
    page_ = size_t(sysconf(_SC_PAGESIZE));
    base_ = static_cast<unsigned char*>(
        mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + page_, page_, PROT_NONE);
    struct sigaction sa {};
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGSEGV, &sa, &previous_);
#endif
  }
  ~PageTrap() {
#ifdef _WIN32
    RemoveVectoredExceptionHandler(handler_);
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    sigaction(SIGSEGV, &previous_, nullptr);
    munmap(base_, 2 * page_);
#endif
    current = nullptr;
  }
  PageTrap(const PageTrap&) = delete;
  PageTrap& operator=(const PageTrap&) = delete;

  unsigned char* data() const { return base_; }
  size_t page() const { return page_; }
  bool sprung() const { return sprung_; }

 private:
  static inline PageTrap* current = nullptr;
  // Springs the trap on an access to the second page; any other fault is
  // not ours.
  bool spring(const void* at) {
    const auto* p = static_cast<const unsigned char*>(at);
    if (sprung_ || p < base_ + page_ || p >= base_ + 2 * page_) return false;
    sprung_ = true;
#ifdef _WIN32
    DWORD was;
    VirtualProtect(base_ + page_, page_, PAGE_READWRITE, &was);
#else
    mprotect(base_ + page_, page_, PROT_READ | PROT_WRITE);
#endif
    touched_();
    return true;
  }
#ifdef _WIN32
  static LONG CALLBACK on_fault(EXCEPTION_POINTERS* e) {
    const EXCEPTION_RECORD* r = e->ExceptionRecord;
    if (r->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && current != nullptr &&
        current->spring(reinterpret_cast<const void*>(r->ExceptionInformation[1])))
      return EXCEPTION_CONTINUE_EXECUTION;
    return EXCEPTION_CONTINUE_SEARCH;
  }
  void* handler_;
#else
  static void on_fault(int, siginfo_t* info, void*) {
    if (current != nullptr && current->spring(info->si_addr)) return;
    signal(SIGSEGV, SIG_DFL);  // returning faults again, now fatally
  }
  struct sigaction previous_ {};
#endif
  unsigned char* base_;
  size_t page_;
  void (*touched_)();
  bool sprung_ = false;
};

class Rects : public Switches {
 protected:
  // A surface inside an arena, with guard pixels before and after.
  static constexpr int32_t kGuard = 7;
  GFXSurface surface(Pixels& mem, int32_t width, int32_t height, uint32_t color, int32_t mode,
                     uint32_t color2 = 0) {
    GFXSurface s{};
    s.pixels = mem.data() + kGuard;
    s.width = width;
    s.height = height;
    s.color = color;
    s.mode = mode;
    s.color2 = color2;
    // The library never reads these words.
    for (auto& w : s.reserved0) w = 0xDEADBEEF;
    for (auto& w : s.reserved1) w = 0xDEADBEEF;
    s.alpha = 77;
    s.pitch = -5;
    return s;
  }
  static model::Surface model_of(const GFXSurface& s) {
    return {kGuard, s.width, s.height, s.color, s.mode, s.color2};
  }
};

enum class Prim { Rect, HLine, VLine };

TEST_F(Rects, PrimitivesMatchModel) {
  Rng rng(3);
  for (int iter = 0; iter < 6000; ++iter) {
    const auto prim = Prim(iter % 3);
    const int32_t width = rng.in(1, 40), height = rng.in(1, 12);
    Pixels mem = rng.pixels(size_t(width * height + 2 * kGuard));
    // Column and row ranges inside the surface; sometimes empty.
    const int32_t left = rng.in(0, width - 1), top = rng.in(0, height - 1);
    const int32_t right = rng.in(0, 5) == 0 ? left - rng.in(1, 3) : rng.in(left, width - 1);
    const int32_t bottom = rng.in(0, 5) == 0 ? top - rng.in(1, 3) : rng.in(top, height - 1);
    // The axis lines read only some bounds; the others may be anything.
    GFXRect r{left, top, right, bottom};
    if (prim == Prim::HLine) {
      r.top = int32_t(rng.u32());
      r.bottom = rng.in(0, height - 1);
    }
    if (prim == Prim::VLine) r.right = int32_t(rng.u32());
    const bool mmx = rng.coin();
    set_paths(mmx, rng.coin(), rng.coin());
    const GFXSurface s = surface(mem, width, height, rng.pixel(), rng.in(-1, 4), rng.pixel());
    Pixels want = mem;

    switch (prim) {
      case Prim::Rect:
        GFXFillRect(&s, &r);
        model::fill_rect(want, model_of(s), r);
        break;
      case Prim::HLine:
        GFXDrawHorizontalLine(&s, &r);
        model::horizontal_line(want, model_of(s), r);
        break;
      case Prim::VLine:
        GFXDrawVerticalLine(&s, &r);
        model::vertical_line(want, model_of(s), r, mmx);
        break;
    }
    ASSERT_TRUE(same(mem, want)) << "prim " << int(prim) << " mode " << s.mode << " mmx " << mmx
                                 << " surface " << width << "x" << height << " rect " << r.left
                                 << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

// Pixels of a 4 x 3 surface (memory rows top to bottom) after one call.
struct SmallCase {
  const char* what;
  int32_t mode;
  bool mmx;
  GFXRect rect;
  Prim prim;
  Pixels want;
};

TEST_F(Rects, DocumentedCases) {
  const uint32_t C = 0x11223344, o = 0x01010101;
  const SmallCase cases[] = {
      {"fill rows 0-1 of the picture land on memory rows 1-2",
       GFXMODE_FILL,
       true,
       {1, 0, 2, 1},
       Prim::Rect,
       {o, o, o, o, o, C, C, o, o, C, C, o}},
      {"full height, plain fill",
       GFXMODE_FILL,
       false,
       {0, 0, 2, 2},
       Prim::Rect,
       {C, C, C, o, C, C, C, o, C, C, C, o}},
      {"full height, wide fill",
       GFXMODE_FILL,
       true,
       {0, 0, 2, 2},
       Prim::Rect,
       {C, C, C, o, C, C, C, o, C, C, C, o}},
      {"bottom above top covers no row",
       GFXMODE_FILL,
       true,
       {0, 2, 3, 1},
       Prim::Rect,
       {o, o, o, o, o, o, o, o, o, o, o, o}},
      {"empty column range",
       GFXMODE_ADD,
       true,
       {2, 0, 1, 2},
       Prim::Rect,
       {o, o, o, o, o, o, o, o, o, o, o, o}},
      {"a one-pixel rectangle",
       GFXMODE_FILL,
       false,
       {3, 0, 3, 0},
       Prim::Rect,
       {o, o, o, o, o, o, o, o, o, o, o, C}},
      {"horizontal line of one pixel",
       GFXMODE_FILL,
       true,
       {1, 9, 1, 0},
       Prim::HLine,
       {o, o, o, o, o, o, o, o, o, C, o, o}},
      {"horizontal line on row bottom, top ignored",
       GFXMODE_FILL,
       false,
       {0, 5, 3, 2},
       Prim::HLine,
       {C, C, C, C, o, o, o, o, o, o, o, o}},
      {"horizontal line ignores the capped add",
       GFXMODE_ADDS,
       true,
       {0, 0, 3, 1},
       Prim::HLine,
       {o, o, o, o, o, o, o, o, o, o, o, o}},
      {"vertical line in column left, right ignored",
       GFXMODE_FILL,
       true,
       {3, 0, 0, 1},
       Prim::VLine,
       {o, o, o, o, o, o, o, C, o, o, o, C}},
      {"vertical line ignores the capped add",
       GFXMODE_ADDS,
       true,
       {0, 0, 0, 2},
       Prim::VLine,
       {o, o, o, o, o, o, o, o, o, o, o, o}},
      {"vertical add, wide: all four bytes",
       GFXMODE_ADD,
       true,
       {0, 1, 0, 1},
       Prim::VLine,
       {o, o, o, o, 0x12233445, o, o, o, o, o, o, o}},
      {"vertical add, plain: byte 3 kept",
       GFXMODE_ADD,
       false,
       {0, 1, 0, 1},
       Prim::VLine,
       {o, o, o, o, 0x01233445, o, o, o, o, o, o, o}},
      {"unknown mode", 9, true, {0, 0, 3, 2}, Prim::Rect, {o, o, o, o, o, o, o, o, o, o, o, o}},
  };
  for (const auto& c : cases) {
    Pixels mem(12 + 2 * kGuard, o);
    const GFXSurface s = surface(mem, 4, 3, C, c.mode);
    GFXEnableMMX(c.mmx);
    switch (c.prim) {
      case Prim::Rect: GFXFillRect(&s, &c.rect); break;
      case Prim::HLine: GFXDrawHorizontalLine(&s, &c.rect); break;
      case Prim::VLine: GFXDrawVerticalLine(&s, &c.rect); break;
    }
    Pixels want(size_t(kGuard), o);
    want.insert(want.end(), c.want.begin(), c.want.end());
    want.resize(mem.size(), o);
    EXPECT_TRUE(same(mem, want)) << c.what;
  }
}

TEST_F(Rects, ShadingModes) {
  // Add: each pixel of the rectangle by its own value plus the colour, all
  // four bytes; capped add with colour 0 lowers channels above the ceiling.
  Pixels mem(40 + 2 * kGuard);
  for (size_t i = 0; i < mem.size(); ++i) mem[i] = 0x10203040u + uint32_t(i) * 0x04040404u;
  const Pixels before = mem;
  GFXSurface s = surface(mem, 8, 5, 0x01010101, GFXMODE_ADD);
  const GFXRect r{2, 1, 5, 3};
  GFXFillRect(&s, &r);
  s.mode = GFXMODE_ADDS;
  s.color = 0;
  s.color2 = 0x00808080;
  GFXFillRect(&s, &r);
  for (int32_t m = 0; m < 5; ++m)
    for (int32_t x = 0; x < 8; ++x) {
      const size_t i = size_t(kGuard + m * 8 + x);
      const int32_t y = 4 - m;
      uint32_t want = before[i];
      if (x >= 2 && x <= 5 && y >= 1 && y <= 3) {
        want = model::add(want, 0x01010101);
        want = model::add_capped(want, 0, 0x00808080);
      }
      EXPECT_EQ(hex(mem[i]), hex(want)) << "x " << x << " y " << y;
    }
}

TEST_F(Rects, VerticalLineKeepsTheLockAsItFoundIt) {
  GFXTEST_SKIP_WITHOUT_MMX_STATE();
  Pixels mem(12 + 2 * kGuard, 0);
  const GFXSurface s = surface(mem, 4, 3, 0x01010101, GFXMODE_ADD);
  const GFXRect r{1, 0, 1, 2};
  GFXEnableMMX(1);
  // Set on entry: still set after, so an add honouring it leaves the state in use.
  GFXLockEMMS(1);
  EXPECT_FALSE(releases_mmx([&] { GFXDrawVerticalLine(&s, &r); }));
  EXPECT_FALSE(releases_mmx([&] { GFXAddValue(mem.data(), mem.data(), 0, 1, 0, 1); }));
  // Clear on entry: clear after, so the add releases again.
  GFXLockEMMS(0);
  EXPECT_TRUE(releases_mmx([&] { GFXDrawVerticalLine(&s, &r); }));
  EXPECT_TRUE(releases_mmx([&] { GFXAddValue(mem.data(), mem.data(), 0, 1, 0, 1); }));
}

// The switches are read once, on entry: a switch changed while the line is
// being drawn (here by the first touch of the line's second page) leaves the
// whole line on the path it started with.
bool g_mmx_on_entry = false;

TEST_F(Rects, VerticalLineKeepsItsPathWhenTheSwitchChangesDuringTheCall) {
  for (const bool mmx : {false, true}) {
    PageTrap trap([] { GFXEnableMMX(!g_mmx_on_entry); });
    const int32_t width = 16, height = int32_t(2 * trap.page() / (4 * width));
    auto* px = reinterpret_cast<uint32_t*>(trap.data());
    for (int32_t i = 0; i < width * height / 2; ++i) px[i] = 0x80808080;  // the first page
    GFXSurface s{};
    s.pixels = px;
    s.width = width;
    s.height = height;
    s.color = 0x01010101;  // byte 3 added on the wide path only
    s.mode = GFXMODE_ADD;
    // Column 3, memory rows 0 to height - 1 in that order.
    const GFXRect r{3, 0, 3, height - 1};
    g_mmx_on_entry = mmx;
    set_paths(mmx, false, false);
    GFXDrawVerticalLine(&s, &r);
    ASSERT_TRUE(trap.sprung());
    for (int32_t row = 0; row < height; ++row) {
      uint32_t want = row < height / 2 ? 0x80808080 : 0;  // the second page starts zeroed
      model::pset(want, s.color, s.mode, mmx);
      ASSERT_EQ(hex(px[row * width + 3]), hex(want)) << "memory row " << row << " mmx " << mmx;
    }
  }
}

// A fill runs every row on the path chosen on entry: the plain path never
// releases the MMX state, so a switch set while the rectangle is half filled
// must not release it either.
TEST_F(Rects, FillKeepsItsPathWhenTheSwitchChangesDuringTheCall) {
  // The switch changes in a signal handler, and QEMU's user mode returns
  // from one with the MMX state released.
  if (std::getenv("GFX_TEST_UNDER_QEMU"))
    GTEST_SKIP() << "QEMU does not keep the MMX state over a signal";
  PageTrap trap([] { GFXEnableMMX(1); });
  const int32_t width = 16, height = int32_t(2 * trap.page() / (4 * width));
  GFXSurface s{};
  s.pixels = reinterpret_cast<uint32_t*>(trap.data());
  s.width = width;
  s.height = height;
  s.color = 0x11223344;
  s.mode = GFXMODE_FILL;
  const GFXRect r{0, 0, width - 1, height - 1};
  set_paths(false, false, false);
  EXPECT_FALSE(releases_mmx([&] { GFXFillRect(&s, &r); }));
  ASSERT_TRUE(trap.sprung());
  for (int32_t i = 0; i < width * height; ++i) ASSERT_EQ(hex(s.pixels[i]), hex(s.color)) << i;
}

}  // namespace
}  // namespace gfxtest
