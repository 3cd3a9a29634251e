// SPDX-License-Identifier: MIT
// A live window that gfx draws into, frame after frame: moving lines of the
// three kinds, blended panels, rectangles in the add and subtract modes,
// noise, text, and on X11 the whole window fading in and out. Space switches
// between the plain and the wide paths; Esc, q or closing the window quits.
//
// demo [--wide | --plain] [--buffered] [--frames N --screenshot FILE]
#include <SDL.h>
#include <SDL_syswm.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo_marks.h"
#include "gfx/gfx.h"
#include "png_out.h"
#ifdef GFX_DEMO_FONT
#include "gfx/gfx_font.h"
#endif

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 480;
constexpr int kAverageOver = 30;  // frames in the shown frame time
constexpr int kFadePeriod = 90;   // frames from opaque to faded and back
constexpr int kFrameMs = 16;      // pacing: about 60 frames a second

struct Options {
  bool wide = true;
  bool buffered = false;  // draw into a buffer of our own and copy it to the window
  long frames = 0;        // 0: run until asked to quit
  const char* screenshot = nullptr;
};

void usage(FILE* to) {
  std::fprintf(to,
               "usage: demo [--wide | --plain] [--buffered] [--frames N --screenshot FILE]\n"
               "  --wide, --plain   start on the wide (default) or the plain path\n"
               "  --buffered        draw into a buffer of its own and copy it to the window\n"
               "  --frames N        draw N frames, then exit\n"
               "  --screenshot FILE save the last frame as a PNG file (with --frames)\n"
               "keys: space switches the path; Esc or q quits\n");
}

// 0: go on; 1: --help was shown; 2: bad arguments (the message is printed).
int parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      usage(stdout);
      return 1;
    } else if (a == "--wide") {
      o->wide = true;
    } else if (a == "--plain") {
      o->wide = false;
    } else if (a == "--buffered") {
      o->buffered = true;
    } else if (a == "--frames" && i + 1 < argc) {
      char* end = nullptr;
      o->frames = std::strtol(argv[++i], &end, 10);
      if (*argv[i] == '\0' || *end != '\0' || o->frames < 1 || o->frames > 1000000) {
        std::fprintf(stderr, "demo: --frames wants a count from 1 to 1000000, not '%s'\n", argv[i]);
        return 2;
      }
    } else if (a == "--screenshot" && i + 1 < argc) {
      o->screenshot = argv[++i];
    } else {
      std::fprintf(stderr, "demo: bad argument '%s' (try --help)\n", argv[i]);
      return 2;
    }
  }
  if (o->screenshot && o->frames == 0) {
    std::fprintf(stderr, "demo: --screenshot needs --frames\n");
    return 2;
  }
  return 0;
}

void set_path(bool wide) {
  GFXEnableMMX(wide ? 1 : 0);
  GFXEnableSSE(wide ? 1 : 0);
}

// Rows of a rectangle counted from the bottom, from rows counted from the top.
GFXRect rect_from_top(int x, int yFromTop, int w, int h) {
  return GFXRect{x, kHeight - yFromTop - h, x + w - 1, kHeight - 1 - yFromTop};
}

void fill_rect(const GFXSurface& base, GFXRect r, uint32_t colour, int32_t mode) {
  GFXSurface s = base;
  s.color = colour;
  s.mode = mode;
  GFXFillRect(&s, &r);
}

// One frame's pixels: kWidth by kHeight, rows from the top, no gaps.
class Scene {
 public:
  Scene()
      : panelA_(kPanelW * kPanelH),
        panelB_(kPanelW * kPanelH),
        panelOut_(kPanelW * kPanelH),
        noiseBase_(size_t(kWidth) * kNoiseRows),
        markA_(demo::kMarkSize),
        markB_(demo::kMarkSize) {
    for (int y = 0; y < kPanelH; ++y) {
      for (int x = 0; x < kPanelW; ++x) {
        const uint32_t r = uint32_t(x * 255 / (kPanelW - 1)), g = uint32_t(y * 255 / (kPanelH - 1));
        panelA_[size_t(y) * kPanelW + x] = r << 16 | g << 8 | 0x40;
        panelB_[size_t(y) * kPanelW + x] = ((x / 16 + y / 16) % 2) ? 0x00F0F0F0 : 0x00203060;
      }
    }
    for (int y = 0; y < kNoiseRows; ++y) {
      GFXFill(&noiseBase_[size_t(y) * kWidth], (y / 4) % 2 ? 0x00302818 : 0x00181830, kWidth);
    }
  }

  void draw(uint32_t* px, long frame, const std::string& status) {
    GFXSurface s{};
    s.pixels = px;
    s.width = kWidth;
    s.height = kHeight;
    s.pitch = kWidth * 4;
    const double t = double(frame);

    // Background: a slowly moving gradient, one span per row.
    for (int y = 0; y < kHeight; ++y) {
      const int shade = (y + int(frame)) % 256;
      const uint32_t c =
          uint32_t(shade / 4) << 16 | uint32_t(40 + shade / 8) << 8 | uint32_t(90 - shade / 4);
      GFXFill(px + size_t(y) * kWidth, c, kWidth);
    }

    // A band of noise across the window (wide path only).
    GFXAddNoise(px + size_t(kNoiseTop) * kWidth, noiseBase_.data(), 96 + int(frame % 128), kWidth,
                kNoiseRows);

    // Two panels blending into each other, copied into the frame.
    const uint32_t w = uint32_t(128 + 127 * std::sin(t / 25.0));
    GFXSIMDBlit(panelOut_.data(), panelA_.data(), kPanelW * kPanelH);
    GFXBlendBMP(panelOut_.data(), panelA_.data(), panelB_.data(), w * 0x010101,
                (255 - w) * 0x010101, kPanelW * kPanelH);
    GFXSIMDBlit2(px + size_t(kPanelTop) * kWidth + kPanelLeft, panelOut_.data(), kPanelW, kPanelH,
                 kWidth * 4, kPanelW * 4);

    // Rectangles in the add and subtract modes wandering over it all.
    const int ax = 40 + int(200 + 190 * std::sin(t / 40.0));
    const int ay = 120 + int(80 + 70 * std::cos(t / 30.0));
    fill_rect(s, rect_from_top(ax, ay, 120, 90), 0x00503010, GFXMODE_ADD);
    const int bx = 40 + int(200 + 190 * std::cos(t / 50.0));
    fill_rect(s, rect_from_top(bx, 200, 100, 120), 0x00303000, GFXMODE_SUB);

    // A wheel of spokes, one kind of line after another.
    constexpr double kPi = 3.14159265358979323846;
    const GFXPoint centre{610, 215};
    for (int k = 0; k < 18; ++k) {
      const double a = t / 60.0 + k * (2 * kPi / 18);
      const GFXPoint end{centre.x + int(std::lround(160 * std::cos(a))),
                         centre.y + int(std::lround(160 * std::sin(a)))};
      switch (k % 3) {
        case 0:
          s.color = 0x00FFE060;
          GFXDrawLine(&s, &centre, &end);
          break;
        case 1:
          s.color = 0x00FFFFFF;
          GFXDrawAALine(&s, &centre, &end);
          break;
        default:
          s.color = 0x0040FFC0;
          s.alpha = 160;
          GFXDrawLineBlend(&s, &centre, &end);
          break;
      }
    }

    // A scrolling banner, torn sideways row by row.
    drawText(px, kBannerTop + 2, kWidth - int((frame * 3 + 600) % (kWidth + 400)),
             "gfx draws every pixel of this window", 0x00FFD0A0);
    GFXAddSliceNoise(px + size_t(kBannerTop) * kWidth, 3, kWidth, kBannerRows);

    drawText(px, 28, 30, status, 0x00FFFFFF);
    drawText(px, 46, 30, "space: plain/wide   esc or q: quit", 0x00C0C0C0);

    drawMarks(s);
  }

  void setFont(const GFXFont* font) { font_ = font; }

 private:
  static constexpr int kPanelW = 240, kPanelH = 160, kPanelLeft = 40, kPanelTop = 100;
  static constexpr int kNoiseTop = 330, kNoiseRows = 48;
  static constexpr int kBannerTop = 400, kBannerRows = 24;

  // The font is turned upside down (see turned_over), so its top row lands on
  // the memory row of `yFromTop` and the rest follow down the window.
  void drawText(uint32_t* px, int yFromTop, int x, const std::string& text, uint32_t colour) {
    if (!font_) return;
    const GFXSize size{kWidth, kHeight};
    const GFXPoint at{x, kHeight - 1 - yFromTop};
    GFXDrawString(px, &size, font_, text.c_str(), &at, colour, 0);
  }

  void drawMarks(const GFXSurface& s) {
    for (const demo::Mark& m : demo::kMarks) {
      int x = 0, y = 0;
      demo::mark_origin(m.place, kWidth, kHeight, &x, &y);
      const GFXRect r = rect_from_top(x, y, demo::kMarkSize, demo::kMarkSize);
      fill_rect(s, r, m.base, GFXMODE_FILL);
      switch (m.op) {
        case demo::MarkOp::Fill: break;
        case demo::MarkOp::Add: fill_rect(s, r, m.colour, GFXMODE_ADD); break;
        case demo::MarkOp::Sub: fill_rect(s, r, m.colour, GFXMODE_SUB); break;
        case demo::MarkOp::Blend:
          GFXFill(markA_.data(), m.base, demo::kMarkSize);
          GFXFill(markB_.data(), m.colour, demo::kMarkSize);
          for (int row = 0; row < demo::kMarkSize; ++row) {
            GFXBlendBMP(s.pixels + size_t(y + row) * kWidth + x, markA_.data(), markB_.data(),
                        m.weightBase, m.weightColour, demo::kMarkSize);
          }
          break;
      }
    }
  }

  std::vector<uint32_t> panelA_, panelB_, panelOut_, noiseBase_, markA_, markB_;
  const GFXFont* font_ = nullptr;
};

// gfx draws a glyph's strip row 0 on the lowest row of a bottom-up picture,
// and each further row on the next row up in memory. A window's rows run top
// down, so the demo draws with a copy of the font whose strip rows are in the
// opposite order: row 0 is the glyph's top.
struct TurnedFont {
  std::vector<uint32_t> bits;
  GFXFont font{};
};

void turn_over(const GFXFont& in, TurnedFont* out) {
  const size_t w = size_t(in.stripWidth), h = size_t(in.height);
  out->bits.assign((w * h + 31) / 32 + 1, 0);  // one word spare: strips are read by words
  for (size_t r = 0; r < h; ++r) {
    for (size_t c = 0; c < w; ++c) {
      const size_t from = r * w + c, to = (h - 1 - r) * w + c;
      if (in.bits[from >> 5] >> (from & 31) & 1u) out->bits[to >> 5] |= 1u << (to & 31);
    }
  }
  out->font = in;
  out->font.bits = out->bits.data();
}

// The opacity of frame `frame`: from opaque down to 96 and back up again.
int32_t fade(long frame) {
  const long phase = frame % kFadePeriod;
  const long half = kFadePeriod / 2;
  const long dist = phase < half ? phase : kFadePeriod - phase;
  return int32_t(255 - dist * (255 - 96) / half);
}

// The window's pixels into the screenshot; false with *why set when they
// cannot be read or written.
bool save(PngFile* shot, SDL_Surface* surface, std::string* why) {
  // The window's pixels as gfx colour values, rows from the top ...
  std::vector<uint32_t> top(size_t(kWidth) * kHeight), bottomUp(top.size());
  if (SDL_ConvertPixels(kWidth, kHeight, surface->format->format, surface->pixels, surface->pitch,
                        SDL_PIXELFORMAT_RGB888, top.data(), kWidth * 4) != 0) {
    *why = SDL_GetError();
    return false;
  }
  // ... turned over into a bottom-up picture: a negative row step.
  GFXSIMDBlit2(bottomUp.data() + size_t(kHeight - 1) * kWidth, top.data(), kWidth, kHeight,
               -kWidth * 4, kWidth * 4);
  if (shot->write(bottomUp.data(), kWidth, kHeight)) return true;
  *why = shot->reason();
  return false;
}

bool is_xrgb(const SDL_Surface* s) {
  return s->format->format == SDL_PIXELFORMAT_RGB888 ||
         s->format->format == SDL_PIXELFORMAT_ARGB8888;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt;
  switch (parse(argc, argv, &opt)) {
    case 1: return 0;
    case 2: return 2;
    default: break;
  }
  // The screenshot's file is made now, so that a name that cannot be
  // written fails before any window opens or any frame is drawn.
  PngFile shot;
  if (opt.screenshot && !shot.open(opt.screenshot)) {
    std::fprintf(stderr, "demo: cannot write '%s': %s\n", opt.screenshot, shot.reason().c_str());
    return 1;
  }

  // Without a Wayland display SDL is kept off its Wayland driver (whose client
  // library would complain on stderr); $SDL_VIDEODRIVER still wins.
  if (!SDL_getenv("WAYLAND_DISPLAY")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "demo: cannot open a window: %s\n", SDL_GetError());
    return 1;
  }
  // SDL's last resort draws nowhere: only when asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!SDL_getenv("SDL_VIDEODRIVER") && driver &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    std::fprintf(stderr, "demo: cannot open a window: no display (SDL chose its %s driver)\n",
                 driver);
    SDL_Quit();
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("gfx live demo", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, kWidth, kHeight, 0);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!surface) {
    std::fprintf(stderr, "demo: cannot open a window: %s\n", SDL_GetError());
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }

  // The X11 window, for the fade; none on other video drivers.
  GFXWindow xwindow = 0;
#if defined(SDL_VIDEO_DRIVER_X11) && !defined(_WIN32)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    xwindow = GFXWindow(info.info.x11.window);
  }
#endif

  Scene scene;
#ifdef GFX_DEMO_FONT
  GFXLoadedFont* font = nullptr;
  TurnedFont turned;
  char message[200] = "";
  if (gfxfont_load(GFX_DEMO_FONT, 14, nullptr, 0, &font, message, sizeof message) == GFXFONT_OK) {
    turn_over(*gfxfont_record(font), &turned);
    scene.setFont(&turned.font);
  } else {
    std::fprintf(stderr, "demo: no text: %s\n", message);
  }
#endif

  set_path(opt.wide);
  std::vector<uint32_t> own(size_t(kWidth) * kHeight);
  double times[kAverageOver] = {};
  double average = 0;
  bool quit = false;
  int status = 0;
  for (long frame = 0; !quit && (opt.frames == 0 || frame < opt.frames); ++frame) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) quit = true;
      if (e.type == SDL_KEYDOWN) {
        const SDL_Keycode k = e.key.keysym.sym;
        if (k == SDLK_ESCAPE || k == SDLK_q) quit = true;
        if (k == SDLK_SPACE) {
          opt.wide = !opt.wide;
          set_path(opt.wide);
        }
      }
    }
    const Uint64 start = SDL_GetPerformanceCounter();
    surface = SDL_GetWindowSurface(window);
    if (!surface) {
      std::fprintf(stderr, "demo: the window has no surface: %s\n", SDL_GetError());
      status = 1;
      break;
    }
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const bool direct = !opt.buffered && is_xrgb(surface) && surface->w == kWidth &&
                        surface->h == kHeight && surface->pitch == kWidth * 4;
    uint32_t* px = direct ? static_cast<uint32_t*>(surface->pixels) : own.data();
    char line[96];
    std::snprintf(line, sizeof line, "path: %-5s  frame: %6.3f ms (gfx, mean of %d)",
                  opt.wide ? "wide" : "plain", average, kAverageOver);
    scene.draw(px, frame, line);
    if (!direct) {
      const int w = surface->w < kWidth ? surface->w : kWidth;
      const int h = surface->h < kHeight ? surface->h : kHeight;
      if (is_xrgb(surface)) {
        GFXSIMDBlit2(surface->pixels, own.data(), w, h, surface->pitch, kWidth * 4);
      } else {
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, own.data(), kWidth * 4,
                          surface->format->format, surface->pixels, surface->pitch);
      }
    }
    const double ms = double(SDL_GetPerformanceCounter() - start) * 1000.0 /
                      double(SDL_GetPerformanceFrequency());
    times[frame % kAverageOver] = ms;
    const long n = frame + 1 < kAverageOver ? frame + 1 : kAverageOver;
    average = 0;
    for (long i = 0; i < n; ++i) average += times[i];
    average /= double(n);

    const bool last = opt.frames != 0 && frame + 1 == opt.frames;
    std::string why;
    if (last && opt.screenshot && !save(&shot, surface, &why)) {
      std::fprintf(stderr, "demo: cannot write '%s': %s\n", opt.screenshot, why.c_str());
      status = 1;
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window);
    if (xwindow) GFXSetLayerAlpha(xwindow, fade(frame));

    const Uint64 spent =
        (SDL_GetPerformanceCounter() - start) * 1000 / SDL_GetPerformanceFrequency();
    if (spent < Uint64(kFrameMs)) SDL_Delay(Uint32(kFrameMs - spent));
  }
  if (xwindow) GFXSetLayerAlpha(xwindow, 256);  // an ordinary window again

#ifdef GFX_DEMO_FONT
  gfxfont_free(font);
#endif
  SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}
