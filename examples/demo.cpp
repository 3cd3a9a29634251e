// SPDX-License-Identifier: MIT
// A live window that gfx draws into, frame after frame: moving lines of the
// three kinds, blended panels, panes in the add and subtract modes, a banner
// scrolling over noise, text, a key to the draw modes, and on X11 the whole
// window fading in and out. Space switches between the plain and the wide
// paths; Esc, q or closing the window quits.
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

using demo::kHeight;
using demo::kWidth;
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

// A one-pixel outline just outside the w by h pixels at (x, yFromTop).
void outline(const GFXSurface& s, int x, int yFromTop, int w, int h, uint32_t colour) {
  fill_rect(s, rect_from_top(x - 1, yFromTop - 1, w + 2, 1), colour, GFXMODE_FILL);
  fill_rect(s, rect_from_top(x - 1, yFromTop + h, w + 2, 1), colour, GFXMODE_FILL);
  fill_rect(s, rect_from_top(x - 1, yFromTop, 1, h), colour, GFXMODE_FILL);
  fill_rect(s, rect_from_top(x + w, yFromTop, 1, h), colour, GFXMODE_FILL);
}

uint32_t rgb(double r, double g, double b) {
  const auto byte = [](double v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); };
  return byte(r) << 16 | byte(g) << 8 | byte(b);
}

// The pen's travel over `text`, as GFXDrawString moves it.
int text_width(const GFXFont* font, const std::string& text) {
  if (!font) return 0;
  int w = 0;
  for (const char c : text) {
    const char* at = std::strchr(font->charMap, c);
    if (c != '\0' && at) w += font->glyphs[at - font->charMap].width + font->spacing;
  }
  return w;
}

// The colours of the scene.
constexpr uint32_t kInk = 0x00F2F4F8;     // titles
constexpr uint32_t kDim = 0x009AA4BC;     // notes
constexpr uint32_t kAccent = 0x00F0B040;  // rules
constexpr uint32_t kShade = 0x00141414;   // taken off the header and footer bars
constexpr uint32_t kFrameLine = 0x006E7894;

constexpr double kPi = 3.14159265358979323846;

// One frame's pixels: kWidth by kHeight, rows from the top, no gaps.
class Scene {
 public:
  Scene()
      : panelA_(kPanelW * kPanelH),
        panelB_(kPanelW * kPanelH),
        panelOut_(kPanelW * kPanelH),
        bandBase_(size_t(kWidth) * demo::kBannerRows),
        swatchA_(demo::kSwatchSize),
        swatchB_(demo::kSwatchSize) {
    // A warm sunset against cool rings: the blend moves from one to the other.
    for (int y = 0; y < kPanelH; ++y) {
      for (int x = 0; x < kPanelW; ++x) {
        const double u = double(x) / (kPanelW - 1), v = double(y) / (kPanelH - 1);
        panelA_[size_t(y) * kPanelW + x] =
            rgb(236 - 70 * v + 12 * u, 92 + 120 * u * (1 - v) - 30 * v, 84 + 70 * v);
        const double d = std::hypot(x - kPanelW / 2.0, y - kPanelH / 2.0);
        const double ring = 0.5 + 0.5 * std::cos(d * 2 * kPi / 22);
        panelB_[size_t(y) * kPanelW + x] = rgb(18 + 30 * ring, 46 + 120 * ring, 84 + 110 * ring);
      }
    }
    // Scan lines under the banner; the noise shimmers over them.
    for (int y = 0; y < demo::kBannerRows; ++y) {
      GFXFill(&bandBase_[size_t(y) * kWidth], (y / 2) % 2 ? 0x000E1222 : 0x00161C30, kWidth);
    }
  }

  void draw(uint32_t* px, long frame, bool wide, const std::string& status) {
    GFXSurface s{};
    s.pixels = px;
    s.width = kWidth;
    s.height = kHeight;
    s.pitch = kWidth * 4;
    const double t = double(frame);

    // Background: deep blue to plum and back, a cosine over twice the
    // window's height drifting down, so that it never jumps. One span a row.
    for (int y = 0; y < kHeight; ++y) {
      const double k = 0.5 - 0.5 * std::cos(2 * kPi * (double(y) - 0.8 * t) / (2 * kHeight));
      GFXFill(px + size_t(y) * kWidth, rgb(14 + 44 * k, 20 + 8 * k, 46 + 30 * k), kWidth);
    }

    // The header and the footer: bars a shade darker, each with a rule.
    fill_rect(s, rect_from_top(0, 0, kWidth, kHeaderRows), kShade, GFXMODE_SUB);
    fill_rect(s, rect_from_top(0, kHeaderRows, kWidth, 1), kAccent, GFXMODE_FILL);
    fill_rect(s, rect_from_top(0, kFooterTop, kWidth, kHeight - kFooterTop), kShade, GFXMODE_SUB);
    fill_rect(s, rect_from_top(0, kFooterTop, kWidth, 1), kFrameLine, GFXMODE_FILL);

    // Two pictures blending into each other, copied into the frame over a
    // shadow of the subtract mode.
    const uint32_t w = uint32_t(128 + 127 * std::cos(t / 25.0 - 0.5));
    GFXSIMDBlit(panelOut_.data(), panelA_.data(), kPanelW * kPanelH);
    GFXBlendBMP(panelOut_.data(), panelA_.data(), panelB_.data(), w * 0x010101,
                (255 - w) * 0x010101, kPanelW * kPanelH);
    fill_rect(s, rect_from_top(kPanelLeft + 6, kPanelTop + 6, kPanelW, kPanelH), 0x00101010,
              GFXMODE_SUB);
    GFXSIMDBlit2(px + size_t(kPanelTop) * kWidth + kPanelLeft, panelOut_.data(), kPanelW, kPanelH,
                 kWidth * 4, kPanelW * 4);
    outline(s, kPanelLeft, kPanelTop, kPanelW, kPanelH, kFrameLine);
    char weights[64] = "GFXBlendBMP  (wide path only)";
    if (wide) {
      std::snprintf(weights, sizeof weights, "GFXBlendBMP  %u%% / %u%%", w * 100 / 255,
                    (255 - w) * 100 / 255);
    }
    drawText(text_, px, kPanelTop + kPanelH + 12, kPanelLeft, weights, kDim);

    // Panes in the add and subtract modes wandering over the left half.
    const int ax = 60 + int(170 + 170 * std::sin(t / 40.0));
    const int ay = 90 + int(80 + 80 * std::cos(t / 30.0));
    fill_rect(s, rect_from_top(ax, ay, 120, 84), 0x00402C1C, GFXMODE_ADD);
    const int bx = 90 + int(150 + 150 * std::cos(t / 50.0));
    const int by = 90 + int(60 + 60 * std::sin(t / 35.0));
    fill_rect(s, rect_from_top(bx, by, 100, 110), 0x00161616, GFXMODE_SUB);

    drawWheel(s, t);

    // The banner: text scrolling over a band of noise (the wide path's) on
    // scan lines, between two rules.
    uint32_t* band = px + size_t(demo::kBannerTop) * kWidth;
    GFXSIMDBlit(band, bandBase_.data(), kWidth * demo::kBannerRows);
    GFXAddNoise(band, bandBase_.data(), 56, kWidth, demo::kBannerRows);
    fill_rect(s, rect_from_top(0, demo::kBannerTop - 1, kWidth, 1), kFrameLine, GFXMODE_FILL);
    fill_rect(s, rect_from_top(0, demo::kBannerTop + demo::kBannerRows, kWidth, 1), kFrameLine,
              GFXMODE_FILL);
    if (banner_) {
      const int tw = text_width(banner_, demo::kBannerText);
      // Centred at frame 40, two pixels a frame, gone on the left before it
      // comes back on the right.
      const long travel = kWidth + tw, start = kWidth - (kWidth - tw) / 2 - 80;
      const int x = kWidth - int((start + 2 * frame) % travel);
      const int y = demo::kBannerTop + (demo::kBannerRows - banner_->height) / 2;
      drawText(banner_, px, y + 2, x + 2, demo::kBannerText, 0x00000000);
      drawText(banner_, px, y, x, demo::kBannerText, demo::kBannerColour);
    }

    // Header: what this is, how fast, and the keys.
    drawText(text_, px, 9, 24, "gfx  live demo", kInk);
    drawText(text_, px, 28, 24, status, kDim);
    const std::string keys = "space: plain/wide   esc or q: quit";
    drawText(text_, px, 9, kWidth - 24 - text_width(text_, keys), keys, kDim);

    drawLegend(s);
  }

  void setFonts(const GFXFont* text, const GFXFont* banner) {
    text_ = text;
    banner_ = banner;
  }

 private:
  static constexpr int kPanelW = 240, kPanelH = 160, kPanelLeft = 40, kPanelTop = 84;
  static constexpr int kHeaderRows = 52, kFooterTop = 436;

  // The font is turned upside down (see turn_over), so its top row lands on
  // the memory row of `yFromTop` and the rest follow down the window.
  void drawText(const GFXFont* font, uint32_t* px, int yFromTop, int x, const std::string& text,
                uint32_t colour) {
    if (!font) return;
    const GFXSize size{kWidth, kHeight};
    const GFXPoint at{x, kHeight - 1 - yFromTop};
    GFXDrawString(px, &size, font, text.c_str(), &at, colour, 0);
  }

  // A wheel of spokes, one kind of line after another, in a blended rim.
  void drawWheel(GFXSurface s, double t) {
    const GFXPoint centre{600, 206};
    constexpr int kRadius = 126, kRim = 132, kSides = 48;
    s.color = 0x008C9CC8;
    s.alpha = 120;
    const auto at = [&](int r, double a) {
      return GFXPoint{centre.x + int(std::lround(r * std::cos(a))),
                      centre.y + int(std::lround(r * std::sin(a)))};
    };
    for (int k = 0; k < kSides; ++k) {
      const GFXPoint p0 = at(kRim, k * (2 * kPi / kSides)),
                     p1 = at(kRim, (k + 1) * (2 * kPi / kSides));
      GFXDrawLineBlend(&s, &p0, &p1);
    }
    for (int k = 0; k < 18; ++k) {
      const GFXPoint end = at(kRadius, t / 60.0 + k * (2 * kPi / 18));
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
    const std::string note = "plain \xB7 anti-aliased \xB7 blended";
    drawText(text_, s.pixels, centre.y + kRim + 10, centre.x - text_width(text_, note) / 2, note,
             kDim);
  }

  // The footer's key to the draw modes: a swatch of each in a frame of its
  // own, named beside it.
  void drawLegend(const GFXSurface& s) {
    const int size = demo::kSwatchSize;
    drawText(text_, s.pixels, demo::kLegendTop - 1, 24, "modes", kDim);
    for (const demo::Mark& m : demo::kMarks) {
      outline(s, m.x, m.yFromTop, size, size, kFrameLine);
      const GFXRect r = rect_from_top(m.x, m.yFromTop, size, size);
      fill_rect(s, r, m.base, GFXMODE_FILL);
      switch (m.op) {
        case demo::MarkOp::Fill: break;
        case demo::MarkOp::Add: fill_rect(s, r, m.colour, GFXMODE_ADD); break;
        case demo::MarkOp::Sub: fill_rect(s, r, m.colour, GFXMODE_SUB); break;
        case demo::MarkOp::Blend:
          GFXFill(swatchA_.data(), m.base, size);
          GFXFill(swatchB_.data(), m.colour, size);
          for (int row = 0; row < size; ++row) {
            GFXBlendBMP(s.pixels + size_t(m.yFromTop + row) * kWidth + m.x, swatchA_.data(),
                        swatchB_.data(), m.weightBase, m.weightColour, size);
          }
          break;
      }
      drawText(text_, s.pixels, m.yFromTop - 1, m.x + size + 6, m.label, kInk);
    }
    const std::string credit = "DejaVu Sans Mono \xB7 gfx_font";
    drawText(text_, s.pixels, demo::kLegendTop - 1, kWidth - 24 - text_width(text_, credit), credit,
             kDim);
  }

  std::vector<uint32_t> panelA_, panelB_, panelOut_, bandBase_, swatchA_, swatchB_;
  const GFXFont* text_ = nullptr;
  const GFXFont* banner_ = nullptr;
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
  GFXLoadedFont* text = nullptr;
  GFXLoadedFont* banner = nullptr;
  TurnedFont turnedText, turnedBanner;
  char message[200] = "";
  if (gfxfont_load(GFX_DEMO_FONT, 14, nullptr, 0, &text, message, sizeof message) == GFXFONT_OK &&
      gfxfont_load(GFX_DEMO_BANNER_FONT, demo::kBannerPixels, nullptr, 0, &banner, message,
                   sizeof message) == GFXFONT_OK) {
    turn_over(*gfxfont_record(text), &turnedText);
    turn_over(*gfxfont_record(banner), &turnedBanner);
    scene.setFonts(&turnedText.font, &turnedBanner.font);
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
    scene.draw(px, frame, opt.wide, line);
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
  gfxfont_free(text);
  gfxfont_free(banner);
#endif
  SDL_DestroyWindow(window);
  SDL_Quit();
  return status;
}
