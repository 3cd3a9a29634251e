/* SPDX-License-Identifier: MIT */
// The checked build (GFX_CHECKED): the exports test the caller's promises
// that they can see, and where one is broken write one line to stderr, such
// as "gfx: GFXDrawLine: y2 = 2147483647 is outside the surface (height 480)",
// and abort, instead of going on to read or write memory that is not there.
// A call that is defined but likely a mistake (freeing an address that is
// not a block) gets its line as well, and goes on.
//
// A check is written GFX_CHECK(name(arguments...)). Without GFX_CHECKED the
// macro and everything in it compile to nothing.
#pragma once

#ifndef GFX_CHECKED
#define GFX_CHECK(...) ((void)0)
#else
#define GFX_CHECK(...) ::gfx::checked::__VA_ARGS__

#include <cinttypes>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "gfx/gfx.h"

namespace gfx::checked {

// One line to stderr: "gfx: FN: " and the message.
inline void say(const char* fn, const char* format, va_list args) {
  std::fprintf(stderr, "gfx: %s: ", fn);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// A broken promise: the line, then abort.
[[noreturn]] __attribute__((format(printf, 2, 3))) inline void breach(const char* fn,
                                                                      const char* format, ...) {
  va_list args;
  va_start(args, format);
  say(fn, format, args);
  va_end(args);
  std::abort();
}

// A call that the interface defines but that is likely a mistake: the line,
// and the call goes on as in any build.
__attribute__((format(printf, 2, 3))) inline void warn(const char* fn, const char* format, ...) {
  va_list args;
  va_start(args, format);
  say(fn, format, args);
  va_end(args);
}

// Column or row `v` of a surface `size` wide or high.
inline void inside(const char* fn, const char* arg, int64_t v, int32_t size, const char* dim) {
  if (v < 0 || v >= size)
    breach(fn, "%s = %" PRId64 " is outside the surface (%s %" PRId32 ")", arg, v, dim, size);
}

// The rectangle fields that an export reads, when it draws at all.
enum RectFields { kColumns = 1, kColumn = 2, kRows = 4, kRow = 8 };
inline void rect(const char* fn, const GFXSurface& s, const GFXRect& r, int fields) {
  if (fields & (kColumns | kColumn)) inside(fn, "rect.left", r.left, s.width, "width");
  if (fields & kColumns) inside(fn, "rect.right", r.right, s.width, "width");
  if (fields & (kRows | kRow)) inside(fn, "rect.bottom", r.bottom, s.height, "height");
  if (fields & kRows) inside(fn, "rect.top", r.top, s.height, "height");
}

// The lines take their bounds from the surface where it gives them: the
// columns from `width` (the row step of the antialiased and blended lines,
// which may be negative), the rows from `height` when it is above 0. Hosts
// that leave a field the line does not otherwise read at 0 keep working.
inline void endpoints(const char* fn, const GFXSurface& s, const GFXPoint& a, const GFXPoint& b) {
  const int32_t columns = s.width == INT32_MIN ? INT32_MAX : s.width < 0 ? -s.width : s.width;
  if (columns > 0) {
    inside(fn, "x1", a.x, columns, "width");
    inside(fn, "x2", b.x, columns, "width");
  }
  if (s.height > 0) {
    inside(fn, "y1", a.y, s.height, "height");
    inside(fn, "y2", b.y, s.height, "height");
  }
}

// Rows found through the pitch must not overlap: |pitch / 4| >= width.
inline void pitch(const char* fn, const GFXSurface& s) {
  const int64_t step = s.pitch / 4;
  if (s.width > 0 && (step < 0 ? -step : step) < s.width)
    breach(fn, "pitch = %" PRId32 " is less than a row of the surface (width %" PRId32 ")", s.pitch,
           s.width);
}

// The antialiased line runs its minor axis in 16.16 fixed point, and writes
// a pixel beside every tracked one; a line far longer than it is steep
// drifts off its end points' rows (or columns).
inline void aa_line(const char* fn, const GFXSurface& s, const GFXPoint& from, const GFXPoint& to,
                    bool xMajor) {
  const char* names[2] = {xMajor ? "y1" : "x1", xMajor ? "y2" : "x2"};
  const int64_t minor[2] = {xMajor ? from.y : from.x, xMajor ? to.y : to.x};
  const int64_t major[2] = {xMajor ? from.x : from.y, xMajor ? to.x : to.y};
  for (int i = 0; i < 2; ++i)
    if (minor[i] < -32767 || minor[i] > 32767)
      breach(fn, "%s = %" PRId64 " is beyond the fixed-point range (-32767 to 32767)", names[i],
             minor[i]);
  const int a = major[1] < major[0] ? 1 : 0, b = 1 - a;  // the walk runs from a to b
  const int64_t d = major[b] - major[a], m = minor[b] - minor[a];
  int64_t step = m * 65536 / d, f = minor[a] * 65536;
  if (m > 0) {
    step -= 1;
  } else {
    step += 1;
    f -= 1;
  }
  // f moves linearly, so its whole part is at its extremes at the two ends.
  const int64_t w0 = f >> 16, w1 = (f + d * step) >> 16;
  const int64_t lo = w0 < w1 ? w0 : w1, hi = (w0 < w1 ? w1 : w0) + 1;
  const int64_t limit = xMajor ? int64_t{s.height} : s.width < 0 ? -int64_t{s.width} : s.width;
  if (limit > 0 && (lo < 0 || hi >= limit))
    breach(fn,
           "the line from (%" PRId32 ", %" PRId32 ") to (%" PRId32 ", %" PRId32
           ") puts a pixel at %s = %" PRId64 ", outside the surface (%s %" PRId64 ")",
           from.x, from.y, to.x, to.y, xMajor ? "y" : "x", lo < 0 ? lo : hi,
           xMajor ? "height" : "width", limit);
}

}  // namespace gfx::checked

namespace gfx::frame {
// Whether every page of [at, at + bytes) is mapped in the process, from the
// platform's module file (checked build only).
bool system_mapped(const void* at, size_t bytes);
}  // namespace gfx::frame

namespace gfx::checked {

// An image of width x height pixels from `at` must fit in memory, and lie in
// memory that is there. Memory that is mapped but belongs to something else
// cannot be told from the caller's.
inline void image(const char* fn, const void* at, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  const uint64_t room = uint64_t(UINTPTR_MAX - reinterpret_cast<uintptr_t>(at)) / 4;
  if (pixels > uint64_t(PTRDIFF_MAX) / 4 || pixels > room)
    breach(fn,
           "height = %" PRId32 " at width %" PRId32 " is %" PRIu64
           " pixels, more than memory holds",
           height, width, pixels);
  if (!frame::system_mapped(at, size_t(pixels * 4)))
    breach(fn,
           "height = %" PRId32 " at width %" PRId32 " is %" PRIu64
           " pixels, past the memory mapped at %p",
           height, width, pixels, at);
}

// A glyph drawn by number is read from the glyph table alone, never through
// the character map; the table's length is not in the record.
inline void glyph_index(const char* fn, int32_t g) {
  if (g < 0) breach(fn, "glyphIndex = %" PRId32 " is negative", g);
}

// Freeing an address that is not a block handed out returns 0 and changes
// nothing; a host may rely on that, so it is only reported.
inline void registered(const char* fn, const void* address, bool found) {
  if (!found && address != nullptr)
    warn(fn, "address = %p was not handed out by GFXAlloc, or is already freed; returns 0",
         address);
}

}  // namespace gfx::checked

#endif  // GFX_CHECKED
