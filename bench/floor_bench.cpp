// SPDX-License-Identifier: MIT
// The 32-bit floor (the MMX rung) in one run, three ways:
//   pixman/...  the MMX rung against pixman's MMX code (run with
//               PIXMAN_DISABLE="sse2 ssse3") on the work both do: saturating
//               add of two images and of a solid colour, fill and copy;
//   rung/...    the MMX rung against the SSE2 rung, a second build of the
//               library loaded from $GFX_SSE2_LIBRARY, through the same calls
//               with the same switches;
//   path/...    the floor's plain paths against its wide paths.
// Each row runs at 64x64, 512x512 and 4096x4096 pixels, on buffers made once
// per size (64-byte aligned), and reports pixels per second. Names read
// group/row/WxH/who; scripts/bench_floor.sh pairs them into a table.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <gfx/gfx.h>
#include <pixman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kSides[] = {64, 512, 4096};

// The exports the rows call, from one build of the library.
#define FLOOR_EXPORTS(X) \
  X(EnableMMX)           \
  X(EnableSSE)           \
  X(AddBMP)              \
  X(AddValue)            \
  X(Fill)                \
  X(BlendBMP)            \
  X(Monotone)            \
  X(Blur)                \
  X(AddNoise)            \
  X(SIMDBlit)            \
  X(SIMDBlit2)           \
  X(RGB24)               \
  X(DrawLineBlend)

struct Build {
#define FLOOR_MEMBER(name) decltype(&GFX##name) name = nullptr;
  FLOOR_EXPORTS(FLOOR_MEMBER)
#undef FLOOR_MEMBER
  // Both switches, as every row sets them before it runs.
  void switches(int mmx, int sse) const {
    EnableMMX(mmx);
    EnableSSE(sse);
  }
};

// The build this program links: the floor.
Build linked() {
  Build b;
#define FLOOR_LINKED(name) b.name = &GFX##name;
  FLOOR_EXPORTS(FLOOR_LINKED)
#undef FLOOR_LINKED
  return b;
}

// Another build of the library, loaded beside the linked one. RTLD_LOCAL
// keeps its exports out of the global scope, and RTLD_DEEPBIND makes its own
// references to them bind inside it, not to the linked build.
bool load(const char* path, Build& b, std::string& error) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
  if (handle == nullptr) {
    error = dlerror();
    return false;
  }
#define FLOOR_LOAD(name)                                                       \
  b.name = reinterpret_cast<decltype(&GFX##name)>(dlsym(handle, "GFX" #name)); \
  if (b.name == nullptr) {                                                     \
    error = std::string(path) + " has no GFX" #name;                           \
    return false;                                                              \
  }
  FLOOR_EXPORTS(FLOOR_LOAD)
#undef FLOOR_LOAD
  if (reinterpret_cast<void*>(b.AddBMP) == reinterpret_cast<void*>(&GFXAddBMP)) {
    error = std::string(path) + " is the linked build itself";
    return false;
  }
  return true;
}

// The images of one size: two sources and a destination of side x side
// pixels, with pixman images over the first source and the destination.
struct Images {
  int side;
  uint32_t *a, *b, *dst;
  pixman_image_t *pa = nullptr, *pdst = nullptr, *solid = nullptr;

  explicit Images(int s) : side(s) {
    a = make(1);
    b = make(2);
    dst = make(3);
    pa = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, a, side * 4);
    pdst = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, dst, side * 4);
  }
  ~Images() {
    for (pixman_image_t* im : {pa, pdst, solid})
      if (im != nullptr) pixman_image_unref(im);
    for (uint32_t* p : {a, b, dst}) std::free(p);
  }
  Images(const Images&) = delete;
  Images& operator=(const Images&) = delete;

  int n() const { return side * side; }

  uint32_t* make(uint32_t seed) const {
    const size_t count = size_t(side) * size_t(side);
    auto* p = static_cast<uint32_t*>(std::aligned_alloc(64, count * 4));
    if (p == nullptr) {
      std::fprintf(stderr, "floor_bench: out of memory for %dx%d images\n", side, side);
      std::exit(1);
    }
    for (size_t i = 0; i < count; ++i) p[i] = seed = seed * 1664525u + 1013904223u;
    return p;
  }
};

Images& images(int side) {
  static std::map<int, std::unique_ptr<Images>> made;
  auto& slot = made[side];
  if (!slot) slot = std::make_unique<Images>(side);
  return *slot;
}

constexpr uint32_t kFill = 0x11223344, kAdd = 0x04030201;

// The solid colour kAdd as a pixman source: a8r8g8b8 bytes widened to 16 bits.
pixman_image_t* solid(Images& im) {
  if (im.solid == nullptr) {
    const auto wide = [](int shift) { return uint16_t((kAdd >> shift & 0xFF) * 0x101); };
    const pixman_color_t c{wide(16), wide(8), wide(0), wide(24)};
    im.solid = pixman_image_create_solid_fill(&c);
  }
  return im.solid;
}

// Times `step` on the images of one size; `pixels` is the work of one call.
template <class Step>
void timed(benchmark::State& state, int64_t pixels, Step step) {
  for (auto _ : state) {
    step();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
}

// One row of a comparison at one size: a call into a build of the library
// under the given switches.
struct Row {
  const char* name;
  int mmx, sse;
  // The pixels one call works on, and the call.
  int64_t (*pixels)(const Images&);
  void (*call)(const Build&, Images&);
};

int64_t all(const Images& im) { return im.n(); }
int64_t one_row(const Images& im) { return im.side; }
// GFXSIMDBlit2 copies a rectangle 8 pixels narrower than the image, so its
// rows have gaps and are copied one by one.
int64_t narrower(const Images& im) { return int64_t(im.side - 8) * im.side; }

GFXSurface surface(Images& im) {
  GFXSurface s{};
  s.pixels = im.dst;
  s.width = im.side;
  s.height = im.side;
  s.color = 0x00C08040;
  s.alpha = 96;
  s.pitch = im.side * 4;
  return s;
}

// The calls, the same on every build.
void add_bmp(const Build& g, Images& im) { g.AddBMP(im.dst, im.a, im.n()); }
void add_value(const Build& g, Images& im) {
  g.AddValue(im.dst, im.dst, kAdd, uint32_t(im.side), im.side, im.side);
}
void fill(const Build& g, Images& im) { g.Fill(im.dst, kFill, im.n()); }
void blend(const Build& g, Images& im) {
  g.BlendBMP(im.dst, im.a, im.b, 0x60606060, 0xA0A0A0A0, im.n());
}
void monotone(const Build& g, Images& im) { g.Monotone(im.dst, 128, im.n()); }
void blur(const Build& g, Images& im) { g.Blur(im.dst, im.a, im.side, im.side); }
void add_noise(const Build& g, Images& im) { g.AddNoise(im.dst, im.a, 200, im.side, im.side); }
void blit(const Build& g, Images& im) { g.SIMDBlit(im.dst, im.a, im.n()); }
void blit2(const Build& g, Images& im) {
  g.SIMDBlit2(im.dst, im.a, im.side - 8, im.side, im.side * 4, im.side * 4);
}
// Four pixels pack into twelve bytes, so the packed image fits in dst.
void rgb24(const Build& g, Images& im) {
  g.RGB24(reinterpret_cast<uint8_t*>(im.dst), im.a, 0, im.side, im.side);
}
void line_diagonal(const Build& g, Images& im) {
  const GFXSurface s = surface(im);
  const GFXPoint from{0, 0}, to{im.side - 1, im.side - 1};
  g.DrawLineBlend(&s, &from, &to);
}
void line_horizontal(const Build& g, Images& im) {
  const GFXSurface s = surface(im);
  const GFXPoint from{0, im.side / 2}, to{im.side - 1, im.side / 2};
  g.DrawLineBlend(&s, &from, &to);
}

// The MMX rung against the SSE2 rung: a row per family and path, the
// switches as named (MMX path: MMX on, SSE off; SSE path: both on).
const Row kRungRows[] = {
    {"AddBMP", 1, 0, all, add_bmp},
    {"AddValue", 1, 0, all, add_value},
    {"Fill", 1, 0, all, fill},
    {"BlendBMP_mmxpath", 1, 0, all, blend},
    {"BlendBMP_ssepath", 1, 1, all, blend},
    {"Monotone_mmxpath", 1, 0, all, monotone},
    {"Monotone_ssepath", 1, 1, all, monotone},
    {"Blur", 1, 0, all, blur},
    {"AddNoise", 1, 0, all, add_noise},
    {"SIMDBlit_mmxpath", 1, 0, all, blit},
    {"SIMDBlit_ssepath", 1, 1, all, blit},
    {"SIMDBlit2", 1, 0, narrower, blit2},
    {"RGB24", 1, 0, all, rgb24},
    {"DrawLineBlend_diagonal", 1, 0, one_row, line_diagonal},
    {"DrawLineBlend_horizontal", 1, 0, one_row, line_horizontal},
};

// The plain paths (both switches clear) against the MMX paths.
const Row kPathRows[] = {
    {"AddBMP", 1, 0, all, add_bmp},
    {"Fill", 1, 0, all, fill},
    {"Monotone", 1, 0, all, monotone},
    {"Blur", 1, 0, all, blur},
};

std::string name(const char* group, const char* row, int side, const char* who) {
  return std::string(group) + "/" + row + "/" + std::to_string(side) + "x" + std::to_string(side) +
         "/" + who;
}

void add(const std::string& n, const Build& g, const Row& r, int side, int mmx, int sse) {
  benchmark::RegisterBenchmark(n.c_str(), [g, r, side, mmx, sse](benchmark::State& state) {
    Images& im = images(side);
    g.switches(mmx, sse);
    timed(state, r.pixels(im), [&] { r.call(g, im); });
    g.switches(0, 0);
  });
}

// pixman's call for each pixman row, on the same images; false where
// pixman refuses the work.
struct PixmanRow {
  Row gfx;
  bool (*peer)(Images&);
};

const PixmanRow kPixmanRows[] = {
    {{"AddBMP", 1, 0, all, add_bmp},
     [](Images& im) {
       pixman_image_composite32(PIXMAN_OP_ADD, im.pa, nullptr, im.pdst, 0, 0, 0, 0, 0, 0, im.side,
                                im.side);
       return true;
     }},
    {{"AddValue", 1, 0, all, add_value},
     [](Images& im) {
       pixman_image_composite32(PIXMAN_OP_ADD, solid(im), nullptr, im.pdst, 0, 0, 0, 0, 0, 0,
                                im.side, im.side);
       return true;
     }},
    {{"Fill", 1, 0, all, fill},
     [](Images& im) {
       return pixman_fill(im.dst, im.side, 32, 0, 0, im.side, im.side, kFill) != 0;
     }},
    {{"Copy", 1, 0, all, blit},
     [](Images& im) {
       return pixman_blt(im.a, im.dst, im.side, im.side, 32, 32, 0, 0, 0, 0, im.side, im.side) != 0;
     }},
};

void register_pixman(const Build& floor) {
  for (const PixmanRow& r : kPixmanRows)
    for (int side : kSides) {
      add(name("pixman", r.gfx.name, side, "gfx"), floor, r.gfx, side, r.gfx.mmx, r.gfx.sse);
      benchmark::RegisterBenchmark(name("pixman", r.gfx.name, side, "pixman").c_str(),
                                   [r, side](benchmark::State& state) {
                                     Images& im = images(side);
                                     if (!r.peer(im)) {
                                       state.SkipWithError("pixman refused the work");
                                       return;
                                     }
                                     timed(state, im.n(), [&] { r.peer(im); });
                                   });
    }
}

void register_rungs(const Build& floor, const Build& sse2) {
  for (const Row& r : kRungRows)
    for (int side : kSides) {
      add(name("rung", r.name, side, "mmx"), floor, r, side, r.mmx, r.sse);
      add(name("rung", r.name, side, "sse2"), sse2, r, side, r.mmx, r.sse);
    }
}

void register_paths(const Build& floor) {
  for (const Row& r : kPathRows)
    for (int side : kSides) {
      add(name("path", r.name, side, "plain"), floor, r, side, 0, 0);
      add(name("path", r.name, side, "wide"), floor, r, side, r.mmx, r.sse);
    }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const Build floor = linked();
  const char* disabled = std::getenv("PIXMAN_DISABLE");
  benchmark::AddCustomContext("pixman_disable", disabled != nullptr ? disabled : "");
  register_pixman(floor);

  // The SSE2 rung's rows need its library; without one they are left out.
  const char* path = std::getenv("GFX_SSE2_LIBRARY");
  if (path != nullptr && *path != '\0') {
    Build sse2;
    std::string error;
    if (!load(path, sse2, error)) {
      std::fprintf(stderr, "floor_bench: cannot load the SSE2 build: %s\n", error.c_str());
      return 1;
    }
    benchmark::AddCustomContext("sse2_library", path);
    register_rungs(floor, sse2);
  } else {
    std::fprintf(stderr,
                 "floor_bench: GFX_SSE2_LIBRARY is not set, so no rows against the SSE2 rung\n");
  }
  register_paths(floor);

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
