/* SPDX-License-Identifier: MIT */
/*
 * Builds a GFXFont from a font file: FreeType renders each glyph
 * monochrome, and its bitmap is copied into one bit strip, rows counted
 * from the bottom of the cell (see gfx/gfx_font.h for the layout).
 *
 * The file is opened only when it is a regular file, and FreeType reads it
 * through the descriptor that was checked, so that a FIFO or a device put in
 * its place is never read (a read from a FIFO would wait for a writer).
 *
 * The load runs in two passes over the characters: the first finds the
 * glyphs and their advances, so that the strip's size is known and checked
 * against its limits before anything is rendered or allocated; the second
 * renders each glyph into the strip. A glyph that FreeType cannot load is
 * left out in the first pass; one that it cannot render is found only in the
 * second, and then both passes run again without it.
 */
#include "gfx/gfx_font.h"

#include <errno.h>
#include <fcntl.h>
#include <ft2build.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif
#include FT_FREETYPE_H
#include FT_BDF_H

struct GFXLoadedFont {
  GFXFont record;
  uint32_t* bits;
  GFXGlyph* glyphs;
  char* charMap;
  int32_t leftOut;
};

/* FreeType's own table of error messages, as its documentation suggests. */
#undef FTERRORS_H_
#define FT_ERRORDEF(e, v, s) {e, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST \
  { 0, NULL }             \
  }
static const struct {
  int code;
  const char* text;
} freetype_errors[] =
#include FT_ERRORS_H
    ;

static const char* freetype_error(FT_Error error) {
  size_t i;
  for (i = 0; freetype_errors[i].text != NULL; ++i)
    if (freetype_errors[i].code == error) return freetype_errors[i].text;
  return "unknown FreeType error";
}

/* Writes the one-line message of a failure, or of a success that left
   characters out, when there is a place for it; returns `status`. */
static GFXFontStatus report(GFXFontStatus status, char* message, size_t messageSize,
                            const char* format, ...) {
  if (message != NULL && messageSize > 0) {
    va_list args;
    va_start(args, format);
    vsnprintf(message, messageSize, format, args);
    va_end(args);
  }
  return status;
}

/* The load flags of both passes: hinted for monochrome output, rendered in
   the second pass. Bitmap faces give their strike's bitmaps as they are. */
#define GFXFONT_LOAD_FLAGS (FT_LOAD_TARGET_MONO)

/* Chooses the size: a scalable face is scaled to pixelSize; a bitmap face
   takes the strike of exactly that many pixels. */
static GFXFontStatus choose_size(FT_Face face, const char* path, int32_t pixelSize, char* message,
                                 size_t messageSize) {
  if (FT_IS_SCALABLE(face)) {
    FT_Error error;
    if (pixelSize > 0xFFFF)
      return report(GFXFONT_BAD_SIZE, message, messageSize,
                    "'%s' cannot be scaled to %d pixels: FreeType stops at 65535", path,
                    (int)pixelSize);
    error = FT_Set_Pixel_Sizes(face, 0, (FT_UInt)pixelSize);
    if (error != 0)
      return report(GFXFONT_BAD_SIZE, message, messageSize, "'%s' cannot be set to %d pixels: %s",
                    path, (int)pixelSize, freetype_error(error));
    return GFXFONT_OK;
  }
  if (FT_HAS_FIXED_SIZES(face)) {
    char sizes[128] = "";
    size_t used = 0;
    FT_Int i;
    for (i = 0; i < face->num_fixed_sizes; ++i) {
      const FT_Bitmap_Size* strike = &face->available_sizes[i];
      const long ppem = (long)((strike->y_ppem + 32) >> 6);
      if (ppem == pixelSize) {
        const FT_Error error = FT_Select_Size(face, i);
        if (error != 0)
          return report(GFXFONT_BAD_SIZE, message, messageSize,
                        "'%s' cannot select its %d-pixel strike: %s", path, (int)pixelSize,
                        freetype_error(error));
        return GFXFONT_OK;
      }
      if (used < sizeof sizes) {
        const int n = snprintf(sizes + used, sizeof sizes - used, "%s%ld", i > 0 ? ", " : "", ppem);
        if (n > 0) used += (size_t)n;
      }
    }
    return report(GFXFONT_BAD_SIZE, message, messageSize,
                  "'%s' is a bitmap font with no %d-pixel strike (it has %s)", path, (int)pixelSize,
                  sizes);
  }
  return report(GFXFONT_BAD_SIZE, message, messageSize,
                "'%s' is neither scalable nor has a bitmap strike", path);
}

/* Copies the rendered bitmap of the glyph in `slot` into the strip at
   column `offset`, `width` columns wide, baseline on top of strip row
   `descent`; whatever falls outside the cell is cut off. */
static void place_bitmap(uint32_t* bits, int64_t stripWidth, int32_t height, int32_t descent,
                         int64_t offset, int32_t width, const FT_GlyphSlot slot) {
  const FT_Bitmap* bitmap = &slot->bitmap;
  const unsigned char* top = bitmap->buffer;
  unsigned int i;
  if (bitmap->rows == 0) return;
  if (bitmap->pitch < 0) top -= (ptrdiff_t)bitmap->pitch * (ptrdiff_t)(bitmap->rows - 1);
  for (i = 0; i < bitmap->rows; ++i) {
    /* Bitmap row i is the pixel row bitmap_top - 1 - i above the baseline. */
    const int64_t r = (int64_t)slot->bitmap_top - 1 - (int64_t)i + descent;
    const unsigned char* row = top + (ptrdiff_t)bitmap->pitch * (ptrdiff_t)i;
    unsigned int c;
    if (r < 0 || r >= height) continue;
    for (c = 0; c < bitmap->width; ++c) {
      const int64_t k = (int64_t)slot->bitmap_left + (int64_t)c;
      int64_t bit;
      if (k < 0 || k >= width) continue;
      if (((row[c >> 3] >> (7 - (c & 7))) & 1) == 0) continue;
      bit = offset + r * stripWidth + k;
      bits[bit >> 5] |= (uint32_t)1 << (bit & 31);
    }
  }
}

/* The default set: the printable characters of Latin-1. */
static int32_t latin1(unsigned char* chars) {
  int32_t n = 0;
  int c;
  for (c = 32; c <= 126; ++c) chars[n++] = (unsigned char)c;
  for (c = 160; c <= 255; ++c) chars[n++] = (unsigned char)c;
  return n;
}

/* What became of each character asked for. */
enum Fate {
  KEPT = 0,    /* in the font (or not looked at yet) */
  OUTSIDE_MAP, /* the chosen map is not known to give it */
  NO_GLYPH,    /* the map has no glyph for it */
  LOAD_FAILED, /* FreeType cannot load its glyph */
  RENDER_FAILED
};

/* The characters asked for, each once and without the byte 0, in their
   order, and what became of each. */
typedef struct Request {
  unsigned char chars[255];
  int32_t count;
  unsigned char fate[256];
  FT_Error error[256]; /* FreeType's error, for LOAD_FAILED and RENDER_FAILED */
} Request;

static void take_request(Request* request, const unsigned char* chars, int32_t count) {
  int seen[256] = {0};
  int32_t i;
  memset(request, 0, sizeof *request);
  for (i = 0; i < count; ++i) {
    const unsigned char c = chars[i];
    if (c == 0 || seen[c]) continue;
    seen[c] = 1;
    request->chars[request->count++] = c;
  }
}

/* How many characters asked for are left out; *first is the first of them. */
static int32_t left_out(const Request* request, unsigned char* first) {
  int32_t i, n = 0;
  for (i = 0; i < request->count; ++i)
    if (request->fate[request->chars[i]] != KEPT && n++ == 0) *first = request->chars[i];
  return n;
}

/* Which bytes a character map gives as their Latin-1 characters: all of
   them (a Unicode or ISO 8859-1 map), the printable ASCII ones 32..126 (a
   map of an encoding that keeps ASCII there and puts other characters
   above), or none that can be told. */
typedef enum Reach { REACH_NONE, REACH_ASCII, REACH_ALL } Reach;

static int reaches(Reach reach, unsigned char c) {
  return reach == REACH_ALL || (reach == REACH_ASCII && c >= 32 && c <= 126);
}

/* The X11 character sets (registry-encoding, as a BDF or PCF file names
   them) known to keep ASCII at 32..126; NULL stands for any encoding. */
static const struct {
  const char* registry;
  const char* encoding;
} ascii_charsets[] = {
    {"ISO8859", NULL},       {"ISO646.1991", "IRV"},  {"KOI8", "R"},
    {"KOI8", "U"},           {"KOI8", "RU"},          {"Microsoft", "CP1250"},
    {"Microsoft", "CP1251"}, {"Microsoft", "CP1252"}, {"Microsoft", "CP1253"},
    {"Microsoft", "CP1254"}, {"Microsoft", "CP1255"}, {"Microsoft", "CP1256"},
    {"Microsoft", "CP1257"}, {"Microsoft", "CP1258"}, {"Paratype", "PT154"},
};

/* Case-blind, as X11 compares the names of character sets. */
static int same_name(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const int x = *a >= 'a' && *a <= 'z' ? *a - 'a' + 'A' : *a;
    const int y = *b >= 'a' && *b <= 'z' ? *b - 'a' + 'A' : *b;
    if (x != y) return 0;
  }
  return *a == *b;
}

/* The reach of a BDF or PCF face's own map (FreeType gives such a face a
   map of its own codes when its character set is not Unicode or Latin-1),
   read from the character set the file names; `name` gets that name. */
static Reach charset_reach(FT_Face face, char* name, size_t nameSize) {
  const char* encoding = NULL;
  const char* registry = NULL;
  size_t i;
  name[0] = '\0';
  if (FT_Get_BDF_Charset_ID(face, &encoding, &registry) != 0 || encoding == NULL ||
      registry == NULL)
    return REACH_NONE;
  snprintf(name, nameSize, "%s-%s", registry, encoding);
  if (same_name(registry, "ISO8859") && same_name(encoding, "1")) return REACH_ALL;
  for (i = 0; i < sizeof ascii_charsets / sizeof ascii_charsets[0]; ++i)
    if (same_name(registry, ascii_charsets[i].registry) &&
        (ascii_charsets[i].encoding == NULL || same_name(encoding, ascii_charsets[i].encoding)))
      return REACH_ASCII;
  return REACH_NONE;
}

/* A character map that the characters are looked up in. */
typedef struct Map {
  Reach reach;
  char name[64];
} Map;

/* The reach and name of one of the face's maps other than Unicode. */
static Map describe_map(FT_CharMap charmap, Reach ownReach, const char* ownName) {
  Map map;
  map.reach = REACH_NONE;
  if (charmap->encoding == FT_ENCODING_APPLE_ROMAN) {
    map.reach = REACH_ASCII;
    snprintf(map.name, sizeof map.name, "Apple Roman");
  } else if (charmap->encoding == FT_ENCODING_NONE && ownName[0] != '\0') {
    map.reach = ownReach;
    snprintf(map.name, sizeof map.name, "%s", ownName);
  } else if (charmap->encoding != FT_ENCODING_NONE) {
    const unsigned long tag = (unsigned long)charmap->encoding;
    snprintf(map.name, sizeof map.name, "'%c%c%c%c'", (char)(tag >> 24 & 0xFF),
             (char)(tag >> 16 & 0xFF), (char)(tag >> 8 & 0xFF), (char)(tag & 0xFF));
  } else {
    snprintf(map.name, sizeof map.name, "platform %u encoding %u", (unsigned)charmap->platform_id,
             (unsigned)charmap->encoding_id);
  }
  return map;
}

/* Chooses the map the characters are looked up in: the face's Unicode map
   when it has one; otherwise the map that gives the most of the characters
   asked for. Characters outside the chosen map's reach are marked. Fails
   only when no map gives any of them. */
static GFXFontStatus choose_map(FT_Face face, const char* path, Request* request, Map* chosen,
                                char* message, size_t messageSize) {
  char ownName[48], maps[192] = "";
  size_t used = 0;
  Reach ownReach;
  FT_Int i, best = -1;
  int32_t k, bestCount = 0;

  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
    chosen->reach = REACH_ALL;
    snprintf(chosen->name, sizeof chosen->name, "Unicode");
    return GFXFONT_OK;
  }
  ownReach = charset_reach(face, ownName, sizeof ownName);
  for (i = 0; i < face->num_charmaps; ++i) {
    const Map map = describe_map(face->charmaps[i], ownReach, ownName);
    int32_t n = 0;
    for (k = 0; k < request->count; ++k) n += reaches(map.reach, request->chars[k]);
    if (n > bestCount) {
      best = i;
      bestCount = n;
      *chosen = map;
    }
    if (used < sizeof maps) {
      const int w =
          snprintf(maps + used, sizeof maps - used, "%s%s (%s)", i > 0 ? ", " : "", map.name,
                   map.reach == REACH_ASCII ? "gives U+0020..U+007E"
                   : map.reach == REACH_ALL ? "gives Latin-1"
                                            : "not known to give Latin-1");
      if (w > 0) used += (size_t)w;
    }
  }
  if (best < 0) {
    chosen->reach = REACH_NONE;
    snprintf(chosen->name, sizeof chosen->name, "none");
    if (request->count == 0) return GFXFONT_OK; /* nothing to look up */
    if (face->num_charmaps == 0)
      return report(GFXFONT_NO_CHARMAP, message, messageSize, "'%s' has no character map", path);
    return report(GFXFONT_NO_CHARMAP, message, messageSize,
                  "'%s' has no character map that gives any of the characters asked for: no "
                  "Unicode map, only %s",
                  path, maps);
  }
  {
    const FT_Error error = FT_Set_Charmap(face, face->charmaps[best]);
    if (error != 0)
      return report(GFXFONT_NO_CHARMAP, message, messageSize,
                    "'%s' cannot use its %s character map: %s", path, chosen->name,
                    freetype_error(error));
  }
  for (k = 0; k < request->count; ++k)
    if (!reaches(chosen->reach, request->chars[k])) request->fate[request->chars[k]] = OUTSIDE_MAP;
  return GFXFONT_OK;
}

/* Why character c was left out, as the end of a sentence about it. */
static void say_why(const Request* request, const Map* map, unsigned char c, char* why,
                    size_t whySize) {
  switch (request->fate[c]) {
    case OUTSIDE_MAP:
      /* Only a map that reaches 32..126 leaves characters outside. */
      snprintf(why, whySize, "is outside what the face's %s map gives (U+0020..U+007E)", map->name);
      break;
    case NO_GLYPH: snprintf(why, whySize, "has no glyph in the face's %s map", map->name); break;
    case LOAD_FAILED:
      snprintf(why, whySize, "has a glyph FreeType cannot load: %s",
               freetype_error(request->error[c]));
      break;
    default:
      snprintf(why, whySize, "has a glyph FreeType cannot render: %s",
               freetype_error(request->error[c]));
      break;
  }
}

typedef struct Entry {
  unsigned char character;
  FT_UInt glyph;
  int32_t width;
} Entry;

/* Lays out and renders the glyphs of the characters not left out yet.
   Sets *again when a glyph could not be rendered: it is marked, nothing is
   built, and the caller runs this again. */
static GFXFontStatus lay_out(FT_Face face, const char* path, int32_t pixelSize, Request* request,
                             int32_t ascent, int32_t descent, GFXLoadedFont** out, int* again,
                             char* message, size_t messageSize) {
  Entry entries[255];
  const int32_t height = ascent + descent;
  int32_t n = 0, i;
  int64_t stripWidth = 0, offset;
  size_t words;
  GFXLoadedFont* font;
  FT_Error error;

  *again = 0;
  /* First pass: the glyphs and their advances. */
  for (i = 0; i < request->count; ++i) {
    const unsigned char c = request->chars[i];
    FT_UInt glyph;
    if (request->fate[c] != KEPT) continue;
    glyph = FT_Get_Char_Index(face, c);
    if (glyph == 0) {
      request->fate[c] = NO_GLYPH;
      continue;
    }
    error = FT_Load_Glyph(face, glyph, GFXFONT_LOAD_FLAGS);
    if (error == FT_Err_Out_Of_Memory)
      return report(GFXFONT_NO_MEMORY, message, messageSize, "out of memory loading U+%04X",
                    (unsigned)c);
    if (error != 0) {
      request->fate[c] = LOAD_FAILED;
      request->error[c] = error;
      continue;
    }
    entries[n].character = c;
    entries[n].glyph = glyph;
    entries[n].width = (int32_t)((face->glyph->advance.x + 32) >> 6);
    if (entries[n].width < 0) entries[n].width = 0;
    if (entries[n].width > 0xFFFF)
      return report(GFXFONT_TOO_WIDE, message, messageSize,
                    "'%s' at %d pixels: U+%04X advances %d pixels, a glyph is at most 65535 wide",
                    path, (int)pixelSize, (unsigned)c, (int)entries[n].width);
    if (entries[n].width > 0 && stripWidth > 0xFFFF)
      return report(GFXFONT_TOO_WIDE, message, messageSize,
                    "'%s' at %d pixels: U+%04X would start at strip column %lld, glyphs must start "
                    "at or before column 65535; use fewer characters or a smaller size",
                    path, (int)pixelSize, (unsigned)c, (long long)stripWidth);
    stripWidth += entries[n].width;
    ++n;
  }
  if (n == 0 && request->count > 0) return GFXFONT_NO_GLYPHS; /* build says why */
  if (stripWidth * height > INT32_MAX)
    return report(GFXFONT_TOO_WIDE, message, messageSize,
                  "'%s' at %d pixels: a strip of %lld x %d bits is more than 2^31 - 1 bits", path,
                  (int)pixelSize, (long long)stripWidth, (int)height);

  words = (size_t)((stripWidth * height + 31) / 32);
  font = (GFXLoadedFont*)calloc(1, sizeof *font);
  if (font == NULL) return report(GFXFONT_NO_MEMORY, message, messageSize, "out of memory");
  font->bits = (uint32_t*)calloc(words > 0 ? words : 1, sizeof *font->bits);
  font->glyphs = (GFXGlyph*)calloc(n > 0 ? (size_t)n : 1, sizeof *font->glyphs);
  font->charMap = (char*)calloc((size_t)n + 1, 1);
  if (font->bits == NULL || font->glyphs == NULL || font->charMap == NULL) {
    gfxfont_free(font);
    return report(GFXFONT_NO_MEMORY, message, messageSize,
                  "out of memory for a strip of %lld x %d bits", (long long)stripWidth,
                  (int)height);
  }

  /* Second pass: render each glyph into its columns. */
  offset = 0;
  for (i = 0; i < n; ++i) {
    const Entry* e = &entries[i];
    const FT_GlyphSlot slot = face->glyph;
    error = FT_Load_Glyph(face, e->glyph, GFXFONT_LOAD_FLAGS | FT_LOAD_RENDER);
    if (error == 0 && slot->format != FT_GLYPH_FORMAT_BITMAP)
      error = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO);
    if (error == FT_Err_Out_Of_Memory) {
      gfxfont_free(font);
      return report(GFXFONT_NO_MEMORY, message, messageSize, "out of memory rendering U+%04X",
                    (unsigned)e->character);
    }
    if (error != 0) {
      request->fate[e->character] = RENDER_FAILED;
      request->error[e->character] = error;
      *again = 1;
      continue;
    }
    if (slot->bitmap.rows > 0 && slot->bitmap.width > 0 &&
        slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
      gfxfont_free(font);
      return report(GFXFONT_BAD_SIZE, message, messageSize,
                    "'%s' renders U+%04X at %d pixels in grey levels, not monochrome", path,
                    (unsigned)e->character, (int)pixelSize);
    }
    place_bitmap(font->bits, stripWidth, height, descent, offset, e->width, slot);
    font->glyphs[i].offset = (uint16_t)(e->width > 0 ? offset : 0);
    font->glyphs[i].width = (uint16_t)e->width;
    font->charMap[i] = (char)e->character;
    offset += e->width;
  }
  if (*again) {
    gfxfont_free(font);
    return GFXFONT_OK;
  }

  font->record.bits = font->bits;
  font->record.stripWidth = (int32_t)stripWidth;
  font->record.height = height;
  font->record.glyphs = font->glyphs;
  font->record.charMap = font->charMap;
  font->record.spacing = 0;
  *out = font;
  return GFXFONT_OK;
}

static GFXFontStatus build(FT_Face face, const char* path, int32_t pixelSize, Request* request,
                           GFXLoadedFont** out, char* message, size_t messageSize) {
  int32_t ascent, descent, height, leftOut;
  unsigned char first = 0;
  char why[128];
  GFXFontStatus status;
  Map map;
  int again;

  status = choose_map(face, path, request, &map, message, messageSize);
  if (status != GFXFONT_OK) return status;
  status = choose_size(face, path, pixelSize, message, messageSize);
  if (status != GFXFONT_OK) return status;

  ascent = (int32_t)((face->size->metrics.ascender + 63) >> 6);
  descent = (int32_t)((-face->size->metrics.descender + 63) >> 6);
  height = ascent + descent;
  if (height <= 0)
    return report(GFXFONT_BAD_SIZE, message, messageSize,
                  "'%s' has no line height at %d pixels (ascender %d, descender %d)", path,
                  (int)pixelSize, (int)ascent, (int)-descent);

  /* Each run that finds a glyph it cannot render leaves at least that one
     out of the next, so this ends. */
  do {
    status =
        lay_out(face, path, pixelSize, request, ascent, descent, out, &again, message, messageSize);
  } while (status == GFXFONT_OK && again);

  leftOut = left_out(request, &first);
  if (leftOut > 0) say_why(request, &map, first, why, sizeof why);
  if (status == GFXFONT_NO_GLYPHS) {
    if (request->count == 1)
      return report(status, message, messageSize,
                    "'%s' at %d pixels cannot draw the one character asked for: U+%04X %s", path,
                    (int)pixelSize, (unsigned)first, why);
    return report(status, message, messageSize,
                  "'%s' at %d pixels can draw none of the %d characters asked for; the first, "
                  "U+%04X, %s",
                  path, (int)pixelSize, (int)request->count, (unsigned)first, why);
  }
  if (status != GFXFONT_OK) return status;
  (*out)->leftOut = leftOut;
  if (leftOut > 0)
    return report(GFXFONT_OK, message, messageSize,
                  "'%s' at %d pixels: %d of the %d character%s asked for %s left out; the first, "
                  "U+%04X, %s",
                  path, (int)pixelSize, (int)leftOut, (int)request->count,
                  request->count == 1 ? "" : "s", leftOut == 1 ? "is" : "are", (unsigned)first,
                  why);
  return GFXFONT_OK;
}

/* The file, opened only once it is known to be a regular file, and read by
   FreeType through the descriptor that was checked. */
#ifdef _WIN32
typedef struct _stat64 FileInfo;
#define stat_descriptor(fd, info) _fstat64((fd), (info))
#define open_for_reading(path) _open((path), _O_RDONLY | _O_BINARY | _O_NOINHERIT)
#define close_descriptor(fd) _close(fd)
#else
typedef struct stat FileInfo;
#define stat_descriptor(fd, info) fstat((fd), (info))
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
/* O_NONBLOCK: opening a FIFO does not wait for a writer (it is refused
   after fstat); O_NOCTTY: a terminal does not become ours. */
#define open_for_reading(path) open((path), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
#define close_descriptor(fd) close(fd)
#endif

/* What a file that is not a regular one is, for the message; NULL for a
   regular file. */
static const char* not_regular(const FileInfo* info) {
  const unsigned mode = (unsigned)info->st_mode & (unsigned)S_IFMT;
  if (mode == (unsigned)S_IFREG) return NULL;
  if (mode == (unsigned)S_IFDIR) return "a directory";
  if (mode == (unsigned)S_IFCHR) return "a character device";
#ifdef S_IFIFO
  if (mode == (unsigned)S_IFIFO) return "a FIFO (named pipe)";
#endif
#ifdef S_IFBLK
  if (mode == (unsigned)S_IFBLK) return "a block device";
#endif
#ifdef S_IFSOCK
  if (mode == (unsigned)S_IFSOCK) return "a socket";
#endif
  return "not a file of data";
}

/* FreeType's reading function: `count` bytes at `offset`, or a seek alone
   when count is 0 (then 0 is success). */
static unsigned long read_file(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                               unsigned long count) {
  const int fd = (int)stream->descriptor.value;
  unsigned long done = 0;
#ifdef _WIN32
  const int seeked = _lseeki64(fd, (__int64)offset, SEEK_SET) == (__int64)offset;
#else
  const int seeked = lseek(fd, (off_t)offset, SEEK_SET) == (off_t)offset;
#endif
  if (count == 0) return seeked ? 0 : 1;
  if (!seeked) return 0;
  while (done < count) {
    const unsigned long chunk = count - done < 0x40000000ul ? count - done : 0x40000000ul;
#ifdef _WIN32
    const int got = _read(fd, buffer + done, (unsigned)chunk);
#else
    const ssize_t got = read(fd, buffer + done, (size_t)chunk);
#endif
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += (unsigned long)got;
  }
  return done;
}

/* Opens `path` for FreeType: *fd is the descriptor, stream reads it. */
static GFXFontStatus open_file(const char* path, int* fd, FT_StreamRec* stream, char* message,
                               size_t messageSize) {
  FileInfo info;
  const char* kind;
  /* FreeType would say little more than "cannot open resource"; the system
     says why. The file's kind is checked before it is opened and again on
     the descriptor (it may have been replaced in between). */
#ifdef _WIN32
  /* A directory cannot be opened as a file; its attributes tell it, also
     when it is named with a trailing separator, which _stat refuses. A
     device (NUL, CON) is told by its descriptor. */
  const DWORD attributes = GetFileAttributesA(path);
  kind = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
             ? "a directory"
             : NULL;
#else
  /* A device or FIFO is not opened at all. */
  if (stat(path, &info) != 0)
    return report(GFXFONT_NO_FILE, message, messageSize, "cannot open '%s': %s", path,
                  strerror(errno));
  kind = not_regular(&info);
#endif
  if (kind != NULL)
    return report(GFXFONT_NOT_REGULAR, message, messageSize, "'%s' is not a regular file: it is %s",
                  path, kind);
  *fd = open_for_reading(path);
  if (*fd < 0)
    return report(GFXFONT_NO_FILE, message, messageSize, "cannot open '%s': %s", path,
                  strerror(errno));
  if (stat_descriptor(*fd, &info) != 0) {
    const int error = errno;
    close_descriptor(*fd);
    return report(GFXFONT_NO_FILE, message, messageSize, "cannot open '%s': %s", path,
                  strerror(error));
  }
  kind = not_regular(&info);
  if (kind != NULL) {
    close_descriptor(*fd);
    return report(GFXFONT_NOT_REGULAR, message, messageSize, "'%s' is not a regular file: it is %s",
                  path, kind);
  }
#if ULONG_MAX < LLONG_MAX
  /* FreeType counts a stream's bytes in an unsigned long. */
  if ((long long)info.st_size > (long long)ULONG_MAX) {
    close_descriptor(*fd);
    return report(GFXFONT_BAD_FACE, message, messageSize,
                  "'%s' is not a font FreeType can read: %lld bytes is too large", path,
                  (long long)info.st_size);
  }
#endif
  memset(stream, 0, sizeof *stream);
  stream->size = (unsigned long)info.st_size;
  stream->descriptor.value = *fd;
  stream->read = read_file;
  return GFXFONT_OK;
}

GFXFontStatus gfxfont_load(const char* path, int32_t pixelSize, const unsigned char* chars,
                           int32_t count, GFXLoadedFont** out, char* message, size_t messageSize) {
  unsigned char defaults[256];
  Request request;
  FT_StreamRec stream;
  FT_Open_Args args;
  FT_Library library;
  FT_Face face;
  FT_Error error;
  GFXFontStatus status;
  int fd = -1;

  if (message != NULL && messageSize > 0) message[0] = '\0';
  if (out != NULL) *out = NULL;
  if (path == NULL || out == NULL || pixelSize <= 0 || count < 0)
    return report(GFXFONT_BAD_ARGUMENT, message, messageSize, "bad argument: %s",
                  path == NULL     ? "no path"
                  : out == NULL    ? "no place for the font"
                  : pixelSize <= 0 ? "the pixel size must be at least 1"
                                   : "the count is negative");
  if (chars == NULL) {
    count = latin1(defaults);
    chars = defaults;
  }
  take_request(&request, chars, count);

  status = open_file(path, &fd, &stream, message, messageSize);
  if (status != GFXFONT_OK) return status;
  error = FT_Init_FreeType(&library);
  if (error != 0) {
    close_descriptor(fd);
    return report(error == FT_Err_Out_Of_Memory ? GFXFONT_NO_MEMORY : GFXFONT_BAD_FACE, message,
                  messageSize, "FreeType does not start: %s", freetype_error(error));
  }
  memset(&args, 0, sizeof args);
  args.flags = FT_OPEN_STREAM;
  args.stream = &stream;
  error = FT_Open_Face(library, &args, 0, &face);
  if (error != 0) {
    FT_Done_FreeType(library);
    close_descriptor(fd);
    return report(error == FT_Err_Out_Of_Memory ? GFXFONT_NO_MEMORY : GFXFONT_BAD_FACE, message,
                  messageSize, "'%s' is not a font FreeType can read: %s", path,
                  freetype_error(error));
  }
  status = build(face, path, pixelSize, &request, out, message, messageSize);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  close_descriptor(fd);
  return status;
}

const GFXFont* gfxfont_record(const GFXLoadedFont* font) {
  return font != NULL ? &font->record : NULL;
}

int32_t gfxfont_left_out(const GFXLoadedFont* font) { return font != NULL ? font->leftOut : 0; }

void gfxfont_free(GFXLoadedFont* font) {
  if (font == NULL) return;
  free(font->bits);
  free(font->glyphs);
  free(font->charMap);
  free(font);
}
