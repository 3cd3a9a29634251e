// SPDX-License-Identifier: MIT
// Draws the gfx poster: one panel per family of functions, each labelled
// with the functions it shows, in DejaVu Sans and Terminus loaded through
// gfx_font and drawn by GFXDrawString. Prints each panel's time and writes
// the picture as a PNG.
// Usage: showcase [output.png]
#include <gfx/gfx.h>
#include <gfx/gfx_font.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "png_out.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kPi = 3.14159265358979323846;

// The poster's colours.
constexpr uint32_t kBackground = 0x000E1117, kPanel = 0x00181C25, kBorder = 0x002A303D,
                   kInset = 0x00050608, kTitle = 0x00F2F4F8, kDim = 0x008A93A6,
                   kAccent = 0x0058C4FF, kWarm = 0x00FFB454;

uint32_t rgb(int r, int g, int b) {
  auto c = [](int v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  return c(r) << 16 | c(g) << 8 | c(b);
}

// A colour wheel: t from 0 to 1 goes once round the hues.
uint32_t hue(double t, double light = 1.0) {
  auto ch = [&](double phase) {
    return int(light * (127.5 + 127.5 * std::cos(2 * kPi * (t - phase))));
  };
  return rgb(ch(0.0), ch(1.0 / 3), ch(2.0 / 3));
}

// A picture of w x h pixels, rows stored bottom first as the library's
// bottom-up layout has them; at(x, y) counts y from the top.
struct Image {
  int w, h;
  std::vector<uint32_t> px;
  Image(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height), 0) {}
  uint32_t& at(int x, int y) { return px[size_t(h - 1 - y) * size_t(w) + size_t(x)]; }
  uint32_t* row(int y) { return &at(0, y); }
  uint32_t* data() { return px.data(); }
};

// Everything on the poster is placed with y counting from the top. The
// rectangles, masks and text take that y as it is (their rows count from
// the bottom of memory); the three lines count memory rows, so they get
// kHeight - 1 - y.
struct Poster {
  Image image{kWidth, kHeight};
  GFXSurface surface{};
  GFXSize size{kWidth, kHeight};

  Poster() {
    surface.pixels = image.data();
    surface.width = kWidth;
    surface.height = kHeight;
    surface.pitch = kWidth * 4;
  }

  void rect(int32_t mode, uint32_t color, int x0, int y0, int x1, int y1, uint32_t ceiling = 0) {
    surface.mode = mode;
    surface.color = color;
    surface.color2 = ceiling;
    const GFXRect r{x0, y0, x1, y1};
    GFXFillRect(&surface, &r);
  }
  void fill(uint32_t color, int x, int y, int w, int h) {
    rect(GFXMODE_FILL, color, x, y, x + w - 1, y + h - 1);
  }
  void frame(uint32_t color, int x, int y, int w, int h) {
    surface.mode = GFXMODE_FILL;
    surface.color = color;
    const GFXRect top{x, y, x + w - 1, y}, bottom{x, y + h - 1, x + w - 1, y + h - 1};
    const GFXRect left{x, y, x, y + h - 1}, right{x + w - 1, y, x + w - 1, y + h - 1};
    GFXDrawHorizontalLine(&surface, &top);
    GFXDrawHorizontalLine(&surface, &bottom);
    GFXDrawVerticalLine(&surface, &left);
    GFXDrawVerticalLine(&surface, &right);
  }
  GFXPoint line_point(int x, int y) const { return {x, kHeight - 1 - y}; }

  // A picture copied in with the rectangle copy, its top-left corner at (x, y).
  void place(Image& src, int x, int y) {
    GFXSIMDBlit2(&image.at(x, y + src.h - 1), src.data(), src.w, src.h, kWidth * 4, src.w * 4);
  }
  // A picture enlarged `scale` times, one filled rectangle per pixel.
  void place_scaled(Image& src, int x, int y, int scale) {
    for (int j = 0; j < src.h; ++j)
      for (int i = 0; i < src.w; ++i)
        fill(src.at(i, j) & 0x00FFFFFF, x + i * scale, y + j * scale, scale, scale);
  }
};

// A font loaded from a font file, and the text it draws.
struct Font {
  GFXLoadedFont* loaded = nullptr;
  const GFXFont* record = nullptr;

  Font(const char* path, int pixels) {
    char message[256] = "";
    if (gfxfont_load(path, pixels, nullptr, 0, &loaded, message, sizeof message) != GFXFONT_OK) {
      std::fprintf(stderr, "showcase: %s\n", message);
      std::exit(1);
    }
    record = gfxfont_record(loaded);
  }
  ~Font() { gfxfont_free(loaded); }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  int height() const { return record->height; }
  int width(const char* text) const {
    int w = 0;
    for (const char* c = text; *c; ++c)
      for (int j = 0; record->charMap[j]; ++j)
        if (record->charMap[j] == *c) {
          w += record->glyphs[j].width + record->spacing;
          break;
        }
    return w;
  }
  // Text whose box has its top-left corner at (x, y); the font's bottom
  // row lands on y + height - 1.
  void draw(Poster& p, const char* text, int x, int y, uint32_t color,
            int32_t type = GFXMODE_FILL) const {
    const GFXPoint at{x, y + height() - 1};
    GFXDrawString(p.image.data(), &p.size, record, text, &at, color, type);
  }
  void centred(Poster& p, const char* text, int cx, int y, uint32_t color) const {
    draw(p, text, cx - width(text) / 2, y, color);
  }
};

struct Fonts {
  Font title{GFX_SHOWCASE_SANS_BOLD, 44};
  Font label{GFX_SHOWCASE_SANS_BOLD, 19};
  Font sans{GFX_SHOWCASE_SANS, 16};
  Font big{GFX_SHOWCASE_SANS, 26};
  Font term{GFX_SHOWCASE_TERMINUS, 16};
  Font termSmall{GFX_SHOWCASE_TERMINUS, 12};
};

// The grid: five columns, three rows of panels under the title.
constexpr int kColumns = 5, kRows = 3, kMargin = 48, kGap = 24, kTop = 128, kBottom = 56;
constexpr int kPanelW = (kWidth - 2 * kMargin - (kColumns - 1) * kGap) / kColumns;
constexpr int kPanelH = (kHeight - kTop - kBottom - (kRows - 1) * kGap) / kRows;
constexpr int kPad = 16, kHeader = 58;

// The drawing area of one panel.
struct Box {
  int x, y, w, h;
  int cx() const { return x + w / 2; }
};

struct Panel {
  const char* title;
  const char* note;
  std::function<void(Poster&, const Fonts&, Box)> draw;
};

// ---- the panels --------------------------------------------------------

// A vertical ramp, dark at the bottom, bright at the top, one horizontal
// line per row.
void ramp(Poster& p, int x, int y, int w, int h) {
  p.surface.mode = GFXMODE_FILL;
  for (int j = 0; j < h; ++j) {
    const int v = 235 - j * 215 / (h - 1);
    p.surface.color = rgb(v, v, v + 8);
    const GFXRect r{x, y + j, x + w - 1, y + j};
    GFXDrawHorizontalLine(&p.surface, &r);
  }
}

void rectangles(Poster& p, const Fonts& f, Box b) {
  const int bars = 4, gap = 12, w = (b.w - (bars - 1) * gap) / bars, h = b.h - 26;
  const char* names[] = {"FILL", "ADD", "SUB", "ADDS"};
  for (int i = 0; i < bars; ++i) {
    const int x = b.x + i * (w + gap);
    ramp(p, x, b.y, w, h);
    const int y0 = b.y + 16, y1 = b.y + h - 40;
    switch (i) {
      case 0: p.rect(GFXMODE_FILL, 0x00E0523F, x + 8, y0, x + w - 9, y1); break;
      case 1: p.rect(GFXMODE_ADD, 0x00604018, x + 8, y0, x + w - 9, y1); break;
      case 2: p.rect(GFXMODE_SUB, 0x00707070, x + 8, y0, x + w - 9, y1); break;
      default: p.rect(GFXMODE_ADDS, 0x00604018, x + 8, y0, x + w - 9, y1, 0x00B0B0B0); break;
    }
    f.term.centred(p, names[i], x + w / 2, b.y + h + 6, kTitle);
  }
}

// Fans from one corner, on the panel's own colour.
void bresenham(Poster& p, const Fonts&, Box b) {
  const int spokes = 28;
  const GFXPoint from = p.line_point(b.x + 4, b.y + b.h - 5);
  for (int i = 0; i < spokes; ++i) {
    const double t = i / double(spokes - 1);
    const int tx = b.x + 4 + int(std::lround((b.w - 9) * std::min(1.0, 2 * t)));
    const int ty = b.y + 4 + int(std::lround((b.h - 9) * std::max(0.0, 2 * t - 1)));
    const GFXPoint to = p.line_point(tx, ty);
    p.surface.color = hue(t * 0.8 + 0.05);
    GFXDrawLine(&p.surface, &from, &to);
  }
}

// White spokes on black: each step writes the colour masked by the
// coverage, so it reads right on a dark ground.
void antialiased(Poster& p, const Fonts& f, Box b) {
  p.fill(kInset, b.x, b.y, b.w, b.h);
  const int r = b.h / 2 - 10;
  const int cx = b.x + r + 12, cy = b.y + b.h / 2;
  const GFXPoint centre = p.line_point(cx, cy);
  for (int i = 0; i < 36; ++i) {
    const double t = i * 2 * kPi / 36 + 0.05;
    const GFXPoint tip = p.line_point(cx + int(std::lround(r * std::cos(t))),
                                      cy + int(std::lround(r * std::sin(t))));
    p.surface.color = i % 3 == 0 ? 0x00FFFFFF : i % 3 == 1 ? 0x0070D8FF : 0x00FFC870;
    GFXDrawAALine(&p.surface, &centre, &tip);
  }
  // Beside it, the same shallow line with GFXDrawLine and with GFXDrawAALine.
  const int x0 = b.x + 2 * r + 40, x1 = b.x + b.w - 10;
  for (int k = 0; k < 2; ++k) {
    const int y = b.y + 30 + k * 96;
    const GFXPoint a = p.line_point(x0, y + 40), c = p.line_point(x1, y);
    p.surface.color = 0x00FFFFFF;
    if (k == 0)
      GFXDrawLine(&p.surface, &a, &c);
    else
      GFXDrawAALine(&p.surface, &a, &c);
    f.termSmall.draw(p, k == 0 ? "GFXDrawLine" : "GFXDrawAALine", x0, y + 50, kDim);
  }
}

// Bands of blended strokes over coloured stripes, alpha rising to the right.
void blended(Poster& p, const Fonts& f, Box b) {
  const int stripes = 6, sh = (b.h - 24) / stripes;
  for (int i = 0; i < stripes; ++i)
    p.fill(hue(i / double(stripes), 0.85), b.x, b.y + i * sh, b.w, sh);
  const int bands = 6, bw = b.w / bands;
  p.surface.color = 0x00FFFFFF;
  for (int i = 0; i < bands; ++i) {
    p.surface.alpha = 40 + i * 43;
    for (int k = 0; k < 14; ++k) {
      const GFXPoint from = p.line_point(b.x + i * bw + 14 + k, b.y + 2),
                     to = p.line_point(b.x + i * bw + 4 + k, b.y + stripes * sh - 3);
      GFXDrawLineBlend(&p.surface, &from, &to);
    }
    char alpha[8];
    std::snprintf(alpha, sizeof alpha, "%d", int(p.surface.alpha));
    f.term.centred(p, alpha, b.x + i * bw + bw / 2, b.y + stripes * sh + 6, kTitle);
  }
}

void strings(Poster& p, const Fonts& f, Box b) {
  f.termSmall.draw(p, "DejaVu Sans, 26 px", b.x, b.y, kDim);
  f.big.draw(p, "Raster \xE0 la carte", b.x, b.y + 16, kTitle);
  f.termSmall.draw(p, "Terminus, 16 px", b.x, b.y + 60, kDim);
  f.term.draw(p,
              "Gr\xFC\xDF"
              "e, \xC6r\xF8, \xBD \xB1 \xA7 \xBF? 0x00FF",
              b.x, b.y + 76, kAccent);
  // The three draw types on a warm bar: put, add, subtract.
  const int y = b.y + 112, h = b.h - 112;
  p.fill(0x00704A28, b.x, y, b.w, h);
  const char* names[] = {"put", "add", "sub"};
  for (int t = 0; t < 3; ++t) {
    const int ty = y + 6 + t * (h - 8) / 3;
    f.sans.draw(p, names[t], b.x + 10, ty + 2, kDim);
    f.label.draw(p, "GFXDrawString", b.x + 60, ty, t == 2 ? 0x00606060 : 0x00A0A0A0, t);
  }
}

// A one-bit mask: a gear, drawn by put, add and subtract on a ramp.
void masks(Poster& p, const Fonts& f, Box b) {
  const int n = 84;
  std::vector<uint32_t> bits(size_t(n * n + 31) / 32, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double dx = x - (n - 1) / 2.0, dy = y - (n - 1) / 2.0, d = std::hypot(dx, dy);
      const double a = std::atan2(dy, dx), edge = n / 2.0 - 3 - (std::cos(a * 10) > 0 ? 0 : 7);
      if (d < edge && d > 12) {
        const int bit = y * n + x;
        bits[size_t(bit / 32)] |= 1u << (bit % 32);
      }
    }
  const GFXSize mask{n, n};
  const int cw = b.w / 3, h = b.h - 26;
  const char* names[] = {"GFXPutMonoBMP", "GFXAddMonoBMP", "GFXSubMonoBMP"};
  for (int i = 0; i < 3; ++i) {
    const int x = b.x + i * cw;
    ramp(p, x + 4, b.y, cw - 8, h);
    const GFXPoint at{x + (cw - n) / 2, b.y + (h + n) / 2 - 1};  // the mask's bottom row
    if (i == 0) GFXPutMonoBMP(p.image.data(), &p.size, bits.data(), &mask, &at, 0x00E0523F);
    if (i == 1) GFXAddMonoBMP(p.image.data(), &p.size, bits.data(), &mask, &at, 0x00004080);
    if (i == 2) GFXSubMonoBMP(p.image.data(), &p.size, bits.data(), &mask, &at, 0x00909060);
    f.termSmall.centred(p, names[i], x + cw / 2, b.y + h + 8, kTitle);
  }
}

// Two generated pictures, a checkerboard and a colour field.
Image checker(int w, int h) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.at(x, y) = ((x / 12 + y / 12) % 2) ? 0x00F4C430 : 0x00203070;
  return img;
}
Image field(int w, int h) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double d = std::hypot(x - w * 0.5, y - h * 0.5) / (w * 0.5);
      img.at(x, y) = hue(d * 0.9 + 0.55, 1.0 - 0.3 * d);
    }
  return img;
}

void blend(Poster& p, const Fonts& f, Box b) {
  const int s = (b.w - 24) / 3, big = b.h - 26 - s - 8;
  Image a = checker(s, s), c = field(s, s);
  p.place(a, b.x, b.y);
  p.place(c, b.x + s + 12, b.y);
  f.termSmall.centred(p, "A", b.x + s / 2, b.y + s + 2, kDim);
  f.termSmall.centred(p, "B", b.x + s + 12 + s / 2, b.y + s + 2, kDim);
  // Three weights of one blend, side by side.
  Image wa = checker(b.w, big), wc = field(b.w, big), out(b.w, big);
  for (int k = 0; k < 3; ++k) {
    const int x0 = k * b.w / 3, x1 = (k + 1) * b.w / 3;
    const uint32_t wA = 0x01010101u * uint32_t(200 - k * 72),
                   wB = 0x01010101u * uint32_t(55 + k * 72);
    for (int y = 0; y < big; ++y)
      GFXBlendBMP(out.row(y) + x0, wa.row(y) + x0, wc.row(y) + x0, wA, wB, x1 - x0);
  }
  p.place(out, b.x, b.y + s + 18);
  f.termSmall.draw(p,
                   "A\xB7"
                   "200 + B\xB7"
                   "55",
                   b.x + s * 2 + 24, b.y + 14, kDim);
  f.termSmall.draw(p,
                   "A\xB7"
                   "128 + B\xB7"
                   "127",
                   b.x + s * 2 + 24, b.y + 34, kDim);
  f.termSmall.draw(p,
                   "A\xB7"
                   "56 + B\xB7"
                   "199",
                   b.x + s * 2 + 24, b.y + 54, kDim);
  f.termSmall.draw(p, "(weights / 256)", b.x + s * 2 + 24, b.y + 80, kDim);
}

// A sharp picture: a grid of thin lines and dots.
Image sharp(int w, int h) {
  Image img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t c = 0x00101820;
      if (x % 16 == 0 || y % 16 == 0) c = 0x0058C4FF;
      if (std::hypot(x - w / 2.0, y - h / 2.0) < h / 3.0 && (x + y) % 6 < 2) c = 0x00FFB454;
      img.at(x, y) = c;
    }
  return img;
}

void blur(Poster& p, const Fonts& f, Box b) {
  const int w = (b.w - 16) / 3, h = b.h - 26;
  const int passes[] = {0, 3, 20};
  for (int k = 0; k < 3; ++k) {
    Image img = sharp(w, h), tmp = img;
    for (int i = 0; i < passes[k]; ++i) {
      GFXBlur(tmp.data(), img.data(), w, h);
      GFXBlur(img.data(), tmp.data(), w, h);
    }
    // The first and last rows are not written: show rows 1 to h - 2.
    Image inner(w, h - 2);
    std::memcpy(inner.data(), img.data() + w, inner.px.size() * 4);
    p.place(inner, b.x + k * (w + 8), b.y + 1);
    char name[24];
    std::snprintf(name, sizeof name, "%d passes", 2 * passes[k]);
    f.termSmall.centred(p, k == 0 ? "source" : name, b.x + k * (w + 8) + w / 2, b.y + h + 8,
                        kTitle);
  }
}

void monotone(Poster& p, const Fonts& f, Box b) {
  const int bands = 6, h = b.h - 26, bw = (b.w / bands) & ~1;
  Image img = field(bw * bands, h);
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < bands; ++i)
      GFXMonotone(img.row(y) + i * bw, uint32_t(255 - i * 255 / (bands - 1)), bw);
  p.place(img, b.x, b.y);
  for (int i = 0; i < bands; i += 1) {
    char level[8];
    std::snprintf(level, sizeof level, "%d", 255 - i * 255 / (bands - 1));
    f.termSmall.centred(p, level, b.x + i * bw + bw / 2, b.y + h + 8, kTitle);
  }
}

void noises(Poster& p, const Fonts& f, Box b) {
  const int w = (b.w - 16) / 3 & ~1, h = b.h - 26;
  const char* names[] = {"GFXAddNoise", "GFXSubNoise", "GFXAddSliceNoise"};
  std::srand(2026);
  for (int k = 0; k < 3; ++k) {
    Image img = k < 2 ? Image(w, h) : sharp(w, h);
    if (k < 2)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int v = 40 + y * 170 / h;
          img.at(x, y) = rgb(v / 2, v * 3 / 4, v);
        }
    if (k == 0) GFXAddNoise(img.data(), img.data(), 90, w, h);
    if (k == 1) GFXSubNoise(img.data(), img.data(), 90, w, h);
    if (k == 2) GFXAddSliceNoise(img.data(), 6, w, h);
    p.place(img, b.x + k * (w + 8), b.y);
    f.termSmall.centred(p, names[k], b.x + k * (w + 8) + w / 2, b.y + h + 8, kTitle);
  }
}

// A grey plasma, and the same through a palette.
void palette(Poster& p, const Fonts& f, Box b) {
  const int w = (b.w - 8) / 2, h = b.h - 26 - 22;
  Image index(w, h), out(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double v = std::sin(x / 9.0) + std::sin(y / 7.0) + std::sin((x + y) / 13.0) +
                       std::sin(std::hypot(x - w / 2.0, y - h / 2.0) / 6.0);
      const uint32_t g = uint32_t(std::lround((v + 4) * 255 / 8));
      index.at(x, y) = g * 0x010101u;
    }
  uint32_t table[256];
  for (int i = 0; i < 256; ++i) {
    const double t = i / 255.0;
    table[i] =
        rgb(int(255 * std::pow(t, 0.6)), int(255 * t * t), int(255 * std::sin(t * kPi) * 0.9));
  }
  GFXSIMDBlitTable(out.data(), index.data(), table, int32_t(out.px.size()));
  p.place(index, b.x, b.y);
  p.place(out, b.x + w + 8, b.y);
  Image bar(b.w, 14);
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < b.w; ++x) bar.at(x, y) = table[x * 255 / (b.w - 1)];
  p.place(bar, b.x, b.y + h + 8);
  f.termSmall.centred(p, "byte 0", b.x + w / 2, b.y + h + 30, kTitle);
  f.termSmall.centred(p, "table[byte 0]", b.x + w + 8 + w / 2, b.y + h + 30, kTitle);
}

void displace(Poster& p, const Fonts& f, Box b) {
  const int w = (b.w - 8) / 2, h = b.h - 26;
  Image src = checker(w, h);
  // A word on the source picture, drawn with the library.
  const GFXSize size{w, h};
  const GFXPoint at{(w - f.big.width("gfx")) / 2, h / 2 + f.big.height() / 2};
  GFXDrawString(src.data(), &size, f.big.record, "gfx", &at, 0x00FFFFFF, GFXMODE_FILL);
  Image out(w, h);
  std::vector<int32_t> offsets(size_t(w) * size_t(h));
  for (int r = 0; r < h; ++r)  // memory rows
    for (int c = 0; c < w; ++c) {
      const double dx = c - w / 2.0, dy = r - h / 2.0, d = std::hypot(dx, dy) + 1e-9;
      const double push = 5.0 * std::sin(d / 5.0);
      const int sx = std::clamp(int(std::lround(c + push * dx / d)), 0, w - 1);
      const int sy = std::clamp(int(std::lround(r + push * dy / d)), 0, h - 1);
      offsets[size_t(r * w + c)] = (sy * w + sx) * 4;
    }
  GFXDisplace(out.data(), src.data(), offsets.data(), w, h, w * 4);
  p.place(src, b.x, b.y);
  p.place(out, b.x + w + 8, b.y);
  f.termSmall.centred(p, "source", b.x + w / 2, b.y + h + 8, kTitle);
  f.termSmall.centred(p, "a ripple of offsets", b.x + w + 8 + w / 2, b.y + h + 8, kTitle);
}

// Packs a picture to 24 bits and shows the packed bytes read back as
// blue, green, red triples: with byte 3 clear it is the picture; a set
// byte 3 is ORed into the next pixel's blue, three pixels in four.
void pack24(Poster& p, const Fonts& f, Box b) {
  const int w = ((b.w - 8) / 2) & ~3, h = b.h - 26;
  for (int k = 0; k < 2; ++k) {
    Image img = field(w, h);
    if (k == 1)
      for (auto& px : img.px) px |= 0x80000000u;
    std::vector<uint8_t> packed(size_t(w) * size_t(h) * 3);
    GFXRGB24(packed.data(), img.data(), 0, w, h);
    Image back(w, h);
    for (size_t i = 0; i < back.px.size(); ++i)
      back.px[i] = uint32_t(packed[3 * i]) | uint32_t(packed[3 * i + 1]) << 8 |
                   uint32_t(packed[3 * i + 2]) << 16;
    p.place(back, b.x + k * (w + 8), b.y);
    f.termSmall.centred(p, k == 0 ? "byte 3 = 00" : "byte 3 = 80", b.x + k * (w + 8) + w / 2,
                        b.y + h + 8, kTitle);
  }
}

// GFXAddBMP on rows of 1 to 24 pixels, enlarged: the plain path reaches
// every pixel, the wide path whole groups of four only.
void plain_wide(Poster& p, const Fonts& f, Box b) {
  const int n = 24, scale = 6, w = n * scale;
  for (int k = 0; k < 2; ++k) {
    GFXEnableMMX(k);
    GFXEnableSSE(k);
    Image dst(n, n), src(n, n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        dst.at(x, y) = ((x + y) % 2) ? 0x00232935 : 0x001C212B;
        src.at(x, y) = k ? 0x00C06018 : 0x001878C0;
      }
    for (int y = 0; y < n; ++y) GFXAddBMP(dst.row(y), src.row(y), y + 1);
    const int x = b.x + k * (b.w - w);
    p.place_scaled(dst, x, b.y, scale);
    f.termSmall.centred(p, k ? "wide: groups of four" : "plain: every pixel", x + w / 2,
                        b.y + w + 8, kTitle);
  }
  GFXEnableMMX(1);
  GFXEnableSSE(1);
  f.termSmall.centred(p, "row r: count = r + 1", b.cx(), b.y + w + 30, kDim);
}

// GFXMonotone at level 0 on pictures whose fourth byte is a ramp: the
// colours come out the same grey on every path, the fourth byte (below, as
// grey) does not. The plain path keeps it, the MMX path pulls it toward the
// pixel's grey, the SSE path toward its own.
void byte3(Poster& p, const Fonts& f, Box b) {
  const int w = (b.w - 16) / 3 & ~1, h = (b.h - 26 - 8) / 2;
  const char* names[] = {"plain: kept", "MMX: grey", "SSE: its own"};
  for (int k = 0; k < 3; ++k) {
    GFXEnableMMX(k >= 1);
    GFXEnableSSE(k == 2);
    Image img = field(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.at(x, y) |= uint32_t(255 - x * 255 / w) << 24;
    for (int y = 0; y < h; ++y) GFXMonotone(img.row(y), 0, w);
    Image fourth(w, h);
    for (size_t i = 0; i < img.px.size(); ++i) fourth.px[i] = (img.px[i] >> 24) * 0x010101u;
    const int x = b.x + k * (w + 8);
    p.place(img, x, b.y);
    p.place(fourth, x, b.y + h + 8);
    f.termSmall.centred(p, names[k], x + w / 2, b.y + 2 * h + 16, kTitle);
  }
  GFXEnableMMX(1);
  GFXEnableSSE(1);
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : "showcase.png";
  PngFile png;  // a target that cannot be written is known before any drawing
  if (!png.open(out)) {
    std::fprintf(stderr, "showcase: cannot write '%s': %s\n", out, png.reason().c_str());
    return 1;
  }
  Poster p;
  const Fonts f;
  GFXEnableMMX(1);  // the blend and the add and subtract noise need it
  GFXEnableSSE(1);

  const Panel panels[] = {
      {"GFXFillRect", "four draw modes; ADDS stops at color2 = B0B0B0", rectangles},
      {"GFXDrawLine", "Bresenham; rows count from the buffer's start", bresenham},
      {"GFXDrawAALine", "colour AND coverage, two pixels a step", antialiased},
      {"GFXDrawLineBlend", "white strokes, by alpha", blended},
      {"GFXDrawString", "fonts from files through gfx_font", strings},
      {"GFXPut/Add/SubMonoBMP", "one-bit mask; clear bits are left alone", masks},
      {"GFXBlendBMP", "two pictures, three pairs of weights", blend},
      {"GFXBlur", "mean of the four neighbours", blur},
      {"GFXMonotone", "toward grey, by level", monotone},
      {"Noise", "amplitude 90 from rand; slices shifted by 6", noises},
      {"GFXSIMDBlitTable", "a palette lookup of byte 0", palette},
      {"GFXDisplace", "each pixel read at a byte offset", displace},
      {"GFXRGB24", "packed to 24 bits, read back", pack24},
      {"GFXAddBMP: plain | wide", "the last count % 4 pixels", plain_wide},
      {"GFXMonotone: byte 3", "level 0: one grey; byte 3, below, differs", byte3},
  };

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  p.fill(kBackground, 0, 0, kWidth, kHeight);
  f.title.draw(p, "gfx", kMargin, 36, kTitle);
  const int tx = kMargin + f.title.width("gfx") + 20;
  f.big.draw(p, "a small software raster library", tx, 38, kAccent);
  f.sans.draw(p, "43 C functions on 32-bit pixel buffers; every panel below is drawn with them.",
              tx, 72, kDim);
  p.fill(kBorder, kMargin, kTop - 24, kWidth - 2 * kMargin, 1);

  std::printf("showcase: %d panels, %dx%d (times include making each panel's source pictures)\n",
              int(std::size(panels)), kWidth, kHeight);
  for (int i = 0; i < int(std::size(panels)); ++i) {
    const Panel& panel = panels[i];
    const int x = kMargin + (i % kColumns) * (kPanelW + kGap);
    const int y = kTop + (i / kColumns) * (kPanelH + kGap);
    const auto t0 = Clock::now();
    p.fill(kPanel, x, y, kPanelW, kPanelH);
    p.frame(kBorder, x, y, kPanelW, kPanelH);
    p.fill(kAccent, x, y, 3, kPanelH);
    f.label.draw(p, panel.title, x + kPad, y + 12, kTitle);
    f.termSmall.draw(p, panel.note, x + kPad, y + 38, kDim);
    panel.draw(p, f, {x + kPad, y + kHeader + 6, kPanelW - 2 * kPad, kPanelH - kHeader - 6 - kPad});
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::printf("  %-26s %8.3f ms\n", panel.title, ms);
  }
  f.termSmall.draw(p,
                   "examples/showcase.cpp  \xB7  scripts/showcase.sh  \xB7  labels: DejaVu Sans "
                   "and Terminus, loaded by gfx_font",
                   kMargin, kHeight - kBottom + 20, kDim);
  const double total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

  GFXEnableSSE(0);
  GFXEnableMMX(0);
  if (!png.write(p.image.data(), kWidth, kHeight)) {
    std::fprintf(stderr, "showcase: cannot write '%s': %s\n", out, png.reason().c_str());
    return 1;
  }
  std::printf("showcase: drew the poster in %.1f ms and wrote %s\n", total, out);
  return 0;
}
