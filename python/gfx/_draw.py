# SPDX-License-Identifier: MIT
"""Drawing on a surface: rectangles, lines, one-bit masks, glyphs and text."""

from __future__ import annotations

import ctypes
import errno
import os
import stat
import warnings
import weakref
from typing import List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _checks as check
from . import _library
from ._pixels import ADDS, FILL

_lib = _library.gfx()

# The bare functions the quick paths call, made once (see _pixels and
# _library.bare): every call into the library goes through `_lib` or one of
# these names.
_GFXFillRect = _library.bare(_lib, "GFXFillRect")
_GFXDrawHorizontalLine = _library.bare(_lib, "GFXDrawHorizontalLine")
_GFXDrawVerticalLine = _library.bare(_lib, "GFXDrawVerticalLine")
_GFXDrawLine = _library.bare(_lib, "GFXDrawLine")
_GFXDrawAALine = _library.bare(_lib, "GFXDrawAALine")
_GFXDrawLineBlend = _library.bare(_lib, "GFXDrawLineBlend")
_GFXPutMonoBMP = _library.bare(_lib, "GFXPutMonoBMP")
_GFXAddMonoBMP = _library.bare(_lib, "GFXAddMonoBMP")
_GFXSubMonoBMP = _library.bare(_lib, "GFXSubMonoBMP")
_GFXPutMonoFontChr = _library.bare(_lib, "GFXPutMonoFontChr")
_GFXAddMonoFontChr = _library.bare(_lib, "GFXAddMonoFontChr")
_GFXSubMonoFontChr = _library.bare(_lib, "GFXSubMonoFontChr")
_GFXDrawString = _library.bare(_lib, "GFXDrawString")

_pack_size = _library.SIZE.pack
_pack_point = _library.POINT.pack
_pack_rect = _library.RECT.pack
_pack_surface = _library.SURFACE.pack
_record_from = _library.SurfaceRecord.from_buffer_copy
_INT32_MIN, _INT32_MAX, _COLOUR_MAX = check.INT32_MIN, check.INT32_MAX, check.COLOUR_MAX
_ndarray = np.ndarray

_EFFECTS = ("put", "add", "sub")
_EFFECT_CODES = {effect: code for code, effect in enumerate(_EFFECTS)}
_ORIENTATION = """
    y counts from the last row in memory: with the array's height H, mask
    (or glyph) row 0 lands on array row ``H - 1 - y`` and row r on array row
    ``H - 1 - y + r``, so the mask is laid on the array as it is stored.
    y = 0 is the array's last row (index -1, ``shape[0] - 1``): the bottom
    row of a top-down buffer, where the mask then hangs down from row y
    counted up from the bottom; and the top row of a bottom-up DIB, where
    the mask stands upright and y is the picture row of its bottom edge
    counted from the top. Column 0 lands on column x."""

# The characters Font.load builds when it is given none: printable Latin-1.
_PRINTABLE = bytes(range(32, 127)) + bytes(range(160, 256))


def _pack_bits(bits: np.ndarray) -> np.ndarray:
    """Bit i of the row-major boolean array as bit (i & 31) of word i >> 5."""
    packed = np.packbits(bits.reshape(-1), bitorder="little")
    words = np.zeros((packed.size + 3) // 4 + 1, np.uint32)
    words.view(np.uint8)[: packed.size] = packed
    return words


_BIT_CHARS = bytes([48] + [49] * 255)  # b"0" for a zero byte, b"1" for any other


def _mask_bits(mask: np.ndarray) -> bytes:
    """The bytes of `_pack_bits(mask)`, for one call.

    numpy's packbits costs a microsecond however small the mask; a small
    mask's bits are read here as the digits of one binary number instead.
    """
    if mask.size > 256:
        return _pack_bits(mask).tobytes()
    raw = mask.tobytes()  # row-major, a byte a pixel
    count = len(raw)
    bits = int(raw.translate(_BIT_CHARS)[::-1], 2) if count else 0  # pixel i is bit i
    return bits.to_bytes(4 * ((count + 31) // 32 + 1), "little")


def _mask_array(name: str, value: object) -> np.ndarray:
    if not isinstance(value, np.ndarray):
        raise TypeError(f"{name} must be a numpy array of bool, not {type(value).__name__}")
    if value.dtype != np.bool_:
        raise TypeError(f"{name} must have dtype bool, not {value.dtype}")
    if value.ndim != 2:
        raise ValueError(f"{name} must be 2-D, not {value.ndim}-D: shape {value.shape}")
    check.size_fits(name, value)
    return value


class Font:
    """A bitmap font: glyphs in one bit strip, and the characters they draw.

    Make one with `Font.load` (a font file, through gfx_font) or
    `Font.from_strip` (a boolean array).

    Attributes
    ----------
    height : int
        Rows of every glyph.
    spacing : int
        Pixels the pen moves past each glyph's width.
    strip_width : int
        Columns of the glyph strip.
    chars : str
        The character drawn by each glyph, in glyph order.
    widths : tuple of int
        Each glyph's width.
    left_out : int
        How many of the characters asked of `Font.load` the font does not
        draw (the face lacks them, or they could not be rendered); 0 for a
        font made with `from_strip`.

    The attributes are read-only: the placement checks of the drawing calls
    use them, and they describe the record the library draws from.
    """

    def __init__(self, record_pointer, keep: Sequence[object] = ()):
        self._record = record_pointer
        self._keep = list(keep)
        record = record_pointer.contents
        self._height = int(record.height)
        self._spacing = int(record.spacing)
        self._strip_width = int(record.stripWidth)
        self._chars = (record.charMap or b"").decode("latin-1")
        self._widths = tuple(int(record.glyphs[g].width) for g in range(len(self._chars)))
        self._left_out = 0  # Font.load counts what it leaves out
        # Each character's glyph width, for the quick placement checks of text:
        # the first glyph of a character, as `index` finds it.
        self._width_of = {}
        for char, width in zip(self._chars, self._widths):
            self._width_of.setdefault(char, width)

    height = property(lambda self: self._height, doc="Rows of every glyph.")
    spacing = property(lambda self: self._spacing,
                       doc="Pixels the pen moves past each glyph's width.")
    strip_width = property(lambda self: self._strip_width, doc="Columns of the glyph strip.")
    chars = property(lambda self: self._chars,
                     doc="The character drawn by each glyph, in glyph order.")
    widths = property(lambda self: self._widths, doc="Each glyph's width.")
    left_out = property(lambda self: self._left_out,
                        doc="How many of the characters asked for the font does not draw.")

    @classmethod
    def from_strip(cls, strip: np.ndarray, glyphs: Sequence[Tuple[int, int]], chars: str,
                   spacing: int = 0) -> "Font":
        """A font from a boolean strip.

        Parameters
        ----------
        strip : ndarray of bool, shape (height, strip_width)
            Strip row r of a glyph drawn at y lands on array row
            ``H - 1 - y + r`` (see `Surface.glyph`): strip row 0 is the
            glyph's bottom row in a bottom-up DIB, its top row in a top-down
            buffer.
        glyphs : sequence of (offset, width)
            Glyph g covers strip columns offset to offset + width - 1.
        chars : str
            The character of each glyph, in order; Latin-1, no NUL, each
            character once.
        spacing : int
            Pixels the pen moves past each glyph's width.
        """
        strip = _mask_array("strip", strip)
        height, strip_width = strip.shape
        check.integer("strip.shape[0]", height, 1)
        check.integer("strip.shape[1]", strip_width, 1)
        spacing = check.integer("spacing", spacing)
        if not isinstance(chars, str):
            raise TypeError(f"chars must be a str, not {type(chars).__name__}")
        encoded = _latin1("chars", chars)
        if len(set(chars)) != len(chars):
            raise ValueError(f"chars = {chars!r} holds a character more than once")
        glyph_list = list(glyphs)
        if len(glyph_list) != len(chars):
            raise ValueError(f"glyphs has {len(glyph_list)} entries and chars "
                             f"{len(chars)}: one glyph per character")
        table = (_library.Glyph * max(len(glyph_list), 1))()
        for g, entry in enumerate(glyph_list):
            if not isinstance(entry, (tuple, list)) or len(entry) != 2:
                raise TypeError(f"glyphs[{g}] = {entry!r} must be (offset, width)")
            offset = check.integer(f"glyphs[{g}][0] (offset)", entry[0], 0, 65535)
            width = check.integer(f"glyphs[{g}][1] (width)", entry[1], 0, 65535)
            if offset + width > strip_width:
                raise ValueError(f"glyphs[{g}] = {entry!r} reaches past the strip's "
                                 f"{strip_width} columns")
            table[g].offset, table[g].width = offset, width
        bits = _pack_bits(strip)
        char_map = ctypes.create_string_buffer(encoded)
        record = _library.FontRecord(check.address(bits), strip_width, height,
                                     ctypes.cast(table, ctypes.POINTER(_library.Glyph)),
                                     ctypes.cast(char_map, ctypes.c_char_p), spacing)
        return cls(ctypes.pointer(record), (record, bits, table, char_map))

    @classmethod
    def load(cls, path: Union[str, bytes, os.PathLike], pixel_size: int,
             chars: Optional[Union[str, bytes, bytearray]] = None) -> "Font":
        """Renders a font file at one pixel size, through gfx_font and FreeType.

        Parameters
        ----------
        path : str, bytes or path-like
            A regular file holding any face FreeType reads: TrueType,
            OpenType, BDF, PCF.
        pixel_size : int
            The size in pixels; a bitmap face needs a strike of that size.
        chars : str, bytes or bytearray, optional
            The characters to build, in order: a str of Latin-1 characters,
            or bytes (a bytes or bytearray object, each byte b the character
            U+00bb). No NUL; a character given again is built once. By
            default the printable characters of Latin-1 (32 to 126 and 160
            to 255).

        Returns
        -------
        Font
            Its `left_out` says how many of the characters asked for it does
            not draw (the face lacks them, or they could not be rendered).
            When `chars` was given and some are left out, a `UserWarning`
            says so, in gfx_font's note when it gives one; for the default
            set it does not warn.

        Raises
        ------
        ImportError
            gfx_font is not available (see the package's search order).
        TypeError, ValueError
            A bad argument: `chars` of another type, a character outside
            Latin-1 or a NUL in `chars` or `path`, `pixel_size` below 1.
        FileNotFoundError, PermissionError, IsADirectoryError, OSError
            The file cannot be opened, as ``open`` would say (with `errno`,
            `strerror` and `filename`), or is not a regular file (a FIFO, a
            device: an `OSError` that says which; a FIFO is never opened).
        ValueError
            The file cannot be made into a font at that size: FreeType
            cannot read it, no character map maps any character asked for,
            none of them has a glyph, the face has no such size, or the
            glyphs do not fit one strip. The message is gfx_font's.
        MemoryError
            gfx_font ran out of memory.
        """
        library = _library.font_library()
        pixel_size = check.integer("pixel_size", pixel_size, 1)
        wanted = _font_chars(chars)
        encoded = _font_path(path)
        _regular_file(path)
        out = ctypes.c_void_p()
        message = ctypes.create_string_buffer(512)
        status = library.gfxfont_load(encoded, pixel_size, wanted,
                                      0 if wanted is None else len(wanted), ctypes.byref(out),
                                      message, len(message))
        text = message.value.decode(errors="replace")
        if status != _library.FONT_OK or not out.value:
            raise _load_error(status, path, pixel_size, text)
        try:
            font = cls(library.gfxfont_record(out), ())
            left_out = library.optional["gfxfont_left_out"]
            asked = set(_PRINTABLE if wanted is None else wanted)
            font._left_out = int(left_out(out)) if left_out is not None else \
                len(asked - set(font.chars.encode("latin-1")))
        except BaseException:
            library.gfxfont_free(out)
            raise
        weakref.finalize(font, library.gfxfont_free, out.value)
        if font.left_out and wanted is not None:
            # gfx_font's note names the file, the count and the first one left out.
            warnings.warn(text or f"{os.fsdecode(encoded)!r} at {pixel_size} pixels: "
                          f"{font.left_out} of the characters asked for left out",
                          UserWarning, stacklevel=2)
        return font

    def index(self, char: str) -> Optional[int]:
        """The glyph that draws `char`, or None when the font has none."""
        at = self.chars.find(char)
        return None if at < 0 or len(char) != 1 else at

    def layout(self, text: str, x: int = 0) -> List[Tuple[int, int]]:
        """Where each drawn glyph of `text` goes: ``(glyph, pen)`` pairs from pen `x`.

        `text` is taken as `Surface.text` takes it: Latin-1 characters
        without NUL, anything else raises ValueError. Characters of Latin-1
        that the font lacks are skipped and do not move the pen.
        """
        return self._walk(text, x)[0]

    def measure(self, text: str) -> int:
        """How far the pen moves over `text`: the sum of each glyph's width and the spacing.

        `text` is checked as in `layout`.
        """
        return self._walk(text, 0)[1]

    def _walk(self, text: str, x: int) -> Tuple[List[Tuple[int, int]], int]:
        """The ``(glyph, pen)`` pairs of `text` from pen `x`, and the pen after them."""
        if not isinstance(text, str):
            raise TypeError(f"text must be a str, not {type(text).__name__}")
        _latin1("text", text)
        pen, placed = x, []
        for char in text:
            g = self.index(char)
            if g is None:
                continue
            placed.append((g, pen))
            pen += self.widths[g] + self.spacing
        return placed, pen


def _latin1(name: str, text: str) -> bytes:
    try:
        encoded = text.encode("latin-1")
    except UnicodeEncodeError as error:
        raise ValueError(f"{name} = {text!r} has {text[error.start]!r}, which is not "
                         f"Latin-1: characters are 8-bit") from None
    if b"\0" in encoded:
        raise ValueError(f"{name} = {text!r} holds a NUL character")
    return encoded


def _font_chars(chars: object) -> Optional[bytes]:
    """`chars` of Font.load as the bytes handed to gfx_font, or None for the default set."""
    if chars is None:
        return None
    if isinstance(chars, str):
        return _latin1("chars", chars)
    if isinstance(chars, (bytes, bytearray)):
        wanted = bytes(chars)
        if b"\0" in wanted:
            raise ValueError(f"chars = {chars!r} holds a NUL byte")
        return wanted
    raise TypeError(f"chars must be a str, bytes or bytearray, not {type(chars).__name__} "
                    f"{chars!r}")


def _font_path(path: object) -> bytes:
    """`path` of Font.load as the bytes handed to gfx_font."""
    try:
        encoded = os.fsencode(path)  # type: ignore[arg-type]
    except TypeError:
        raise TypeError(f"path must be a str, bytes or path-like object, not "
                        f"{type(path).__name__}") from None
    if b"\0" in encoded:
        # ctypes would hand the C library only the part before it: another file.
        raise ValueError(f"path = {path!r} holds a NUL character (embedded null byte)")
    return encoded


_NOT_REGULAR = ((stat.S_ISFIFO, "a FIFO"), (stat.S_ISCHR, "a character device"),
                (stat.S_ISBLK, "a block device"), (stat.S_ISSOCK, "a socket"))


def _regular_file(path) -> None:
    """Raises the OSError the system gives for `path`, or one for a file that is not regular.

    gfx_font opens the file itself; asked here first, the error is the
    system's own (FileNotFoundError with errno, strerror and filename), and
    a FIFO is never opened (opening one waits for a writer).
    """
    mode = os.stat(path).st_mode
    if stat.S_ISREG(mode):
        return
    if stat.S_ISDIR(mode):
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
    kind = next((what for test, what in _NOT_REGULAR if test(mode)), "of another kind")
    raise OSError(f"cannot load {os.fsdecode(os.fspath(path))!r}: it is {kind}, not a "
                  f"regular file")


def _system_error(path) -> Optional[OSError]:
    """The OSError opening `path` for reading gives now, or None when it opens."""
    try:
        descriptor = os.open(path, os.O_RDONLY | getattr(os, "O_NONBLOCK", 0))
    except OSError as error:
        return error
    os.close(descriptor)
    return None


def _load_error(status: int, path, pixel_size: int, message: str) -> BaseException:
    """The exception for a failed gfxfont_load, with gfx_font's message."""
    shown = os.fsdecode(os.fspath(path))
    text = f"cannot load {shown!r} at {pixel_size} pixels: {message or 'no message'}"
    if status == _library.FONT_NO_FILE:
        return _system_error(path) or OSError(text)
    if status == _library.FONT_NOT_REGULAR:
        if os.path.isdir(path):
            return IsADirectoryError(errno.EISDIR, text, path)
        return OSError(text)
    if status == _library.FONT_NO_MEMORY:
        return MemoryError(text)
    if status in (_library.FONT_BAD_ARGUMENT, _library.FONT_BAD_FACE, _library.FONT_BAD_SIZE,
                  _library.FONT_TOO_WIDE, _library.FONT_NO_CHARMAP, _library.FONT_NO_GLYPHS):
        return ValueError(text)
    if status == _library.FONT_OK:
        return RuntimeError(f"{text}: gfx_font reported success without a font")
    return RuntimeError(f"{text} (gfx_font status {status}, which this package does not know)")


class Surface:
    """A 2-D uint32 array with the drawing state of the surface calls.

    Parameters
    ----------
    pixels : ndarray of uint32, 2-D
        The array drawn on, kept (not copied). It may be a view with a
        positive row stride in whole pixels; nothing outside the view is
        ever written. The surface keeps the view's shape and strides as
        they are when it is made: an empty view draws nothing.
    color : int
        The drawing colour value.
    mode : int
        `FILL`, `ADD`, `SUB` or `ADDS` (rectangles only): how rectangles and
        axis lines apply the colour.
    ceiling : int
        The colour value that `ADDS` holds bytes 0 to 2 at or below.
    alpha : int
        The opacity of `blend_line`, 0 to 255.

    Notes
    -----
    Two row rules. Rectangles, axis lines, masks, glyphs and text count y
    from the last row in memory: y = 0 is the array's last row (index -1,
    ``shape[0] - 1``) and row y is array row ``height - 1 - y``. That is the
    bottom row of a top-down buffer (y then counts up from the bottom) and
    the top row of a bottom-up DIB (y then counts down from the top, as
    picture rows usually do). The three lines count rows directly: y = 0 is
    the array's row 0.
    """

    def __init__(self, pixels: np.ndarray, color: int = 0xFFFFFFFF, mode: int = FILL,
                 ceiling: int = 0xFFFFFFFF, alpha: int = 255):
        pointer = check.quick_pixels(pixels, True)
        if pointer is None or pixels.ndim != 2 \
                or not (type(color) is int and 0 <= color <= _COLOUR_MAX and type(mode) is int
                        and FILL <= mode <= ADDS and type(ceiling) is int
                        and 0 <= ceiling <= _COLOUR_MAX and type(alpha) is int
                        and 0 <= alpha <= 255):
            self._init_checked(pixels, color, mode, ceiling, alpha)
            return
        height, width = pixels.shape
        row = pixels.strides[0]
        if height > 1 and row < 0:
            self._init_checked(pixels, color, mode, ceiling, alpha)  # refused: rows go back
            return
        # As _lay_out, _prepare and the four setters make them, in one go.
        self._pixels = pixels.view()
        self._height, self._width = height, width
        self._empty = empty = not (height and width)
        step = width if height <= 1 else row // 4
        self._whole_rows = height <= 1 or step == width
        address = None if empty else pointer.value
        record_width = width if empty else step
        self._record = record = _record_from(_pack_surface(
            address or 0, record_width, height, color, mode, ceiling, alpha, 4 * record_width))
        self._color, self._mode = color, mode
        self._ref = ctypes.byref(record)
        self._target_pointer = ctypes.c_void_p(address)
        self._size = _pack_size(record_width, height)

    def _init_checked(self, pixels: np.ndarray, color: int = 0xFFFFFFFF, mode: int = FILL,
                      ceiling: int = 0xFFFFFFFF, alpha: int = 255) -> None:
        pixels = check.pixels("pixels", pixels, ndim=(2,), negative_rows=False)
        check.size_fits("pixels", pixels)
        self._lay_out(pixels)
        self.color, self.mode, self.ceiling, self.alpha = color, mode, ceiling, alpha
        self._prepare()

    def _lay_out(self, pixels: np.ndarray) -> None:
        """The layout and the record of pixels the checks took."""
        # The checks use the layout kept here and the library the record made
        # from it; the surface holds a view of its own, so that reshaping the
        # caller's array changes neither.
        self._pixels = pixels.view()
        self._height, self._width = pixels.shape
        self._empty = pixels.size == 0
        step = check.row_step(pixels)
        # Clipping keeps to whole rows of memory, which are the view's rows
        # only when they lie edge to edge.
        self._whole_rows = self._height <= 1 or step == self._width
        self._record = _library.SurfaceRecord()
        self._record.pixels = None if self._empty else check.address(pixels)
        self._record.width = self._width if self._empty else step
        self._record.height = self._height
        self._record.pitch = 4 * self._record.width

    def _prepare(self) -> None:
        """What every call hands the library, made once: none of it changes
        while the surface lives (the library reads the drawing state from the
        record, through the reference)."""
        self._ref = ctypes.byref(self._record)
        # The target of masks, glyphs and text; its width is the row step,
        # by which the library steps rows.
        self._target_pointer = ctypes.c_void_p(self._record.pixels)
        self._size = _pack_size(self._record.width, self._height)

    @property
    def pixels(self) -> np.ndarray:
        return self._pixels

    @property
    def width(self) -> int:
        return self._width

    @property
    def height(self) -> int:
        return self._height

    # The colour and the mode are kept beside the record too, where the
    # quick paths read them without a ctypes field access.

    @property
    def color(self) -> int:
        return self._color

    @color.setter
    def color(self, value: int) -> None:
        self._record.color = self._color = check.colour("color", value)

    @property
    def mode(self) -> int:
        return self._mode

    @mode.setter
    def mode(self, value: int) -> None:
        self._record.mode = self._mode = check.integer("mode", value, FILL, ADDS)

    @property
    def ceiling(self) -> int:
        return self._record.color2

    @ceiling.setter
    def ceiling(self, value: int) -> None:
        self._record.color2 = check.colour("ceiling", value)

    @property
    def alpha(self) -> int:
        return self._record.alpha

    @alpha.setter
    def alpha(self, value: int) -> None:
        self._record.alpha = check.integer("alpha", value, 0, 255)

    # ---- checks ----

    def _column(self, name: str, value: int) -> int:
        return check.integer(name, value, 0, self.width - 1)

    def _row(self, name: str, value: int) -> int:
        return check.integer(name, value, 0, self.height - 1)

    def _point(self, which: str, x: int, y: int) -> Tuple[int, int]:
        """End point `which` (0 or 1) of a line: parameters x0, y0 or x1, y1."""
        return self._column(f"x{which}", x), self._row(f"y{which}", y)

    # ---- rectangles and axis lines ----

    def fill_rect(self, left: int, top: int, right: int, bottom: int) -> None:
        """Fills columns left to right of rows top to bottom, inclusive (``GFXFillRect``).

        Rows count from the last row in memory: row y is array row
        ``height - 1 - y`` (see `Surface`). Every bound must lie on the
        surface, with ``left <= right`` and ``top <= bottom``.

        Notes
        -----
        `FILL` writes all four bytes; `ADD`, `SUB` and `ADDS` (bytes 0 to 2
        held at the ceiling) change all four bytes on every path.
        """
        if type(left) is int and type(top) is int and type(right) is int \
                and type(bottom) is int and 0 <= left <= right < self._width \
                and 0 <= top <= bottom < self._height:
            _GFXFillRect(self._ref, _pack_rect(left, top, right, bottom))
            return
        self._fill_rect_checked(left, top, right, bottom)

    def _fill_rect_checked(self, left: int, top: int, right: int, bottom: int) -> None:
        left, right = self._column("left", left), self._column("right", right)
        top, bottom = self._row("top", top), self._row("bottom", bottom)
        if right < left or bottom < top:
            raise ValueError(f"rectangle ({left}, {top}, {right}, {bottom}) is empty: "
                             f"left must not pass right, nor top bottom")
        _lib.GFXFillRect(ctypes.byref(self._record),
                         ctypes.byref(_library.Rect(left, top, right, bottom)))

    def _axis_mode(self, what: str) -> None:
        if self.mode == ADDS:
            raise ValueError(f"mode = ADDS: {what} take FILL, ADD or SUB")

    def hline(self, left: int, right: int, y: int) -> None:
        """Draws row y from column left to right, inclusive (``GFXDrawHorizontalLine``).

        Rows count from the last row in memory: row y is array row
        ``height - 1 - y`` (see `Surface`). `ADD` and `SUB` change all four bytes on
        every path; `ADDS` is refused.
        """
        if type(left) is int and type(right) is int and type(y) is int \
                and 0 <= left <= right < self._width and 0 <= y < self._height \
                and self._mode != ADDS:
            _GFXDrawHorizontalLine(self._ref, _pack_rect(left, 0, right, y))
            return
        self._hline_checked(left, right, y)

    def _hline_checked(self, left: int, right: int, y: int) -> None:
        self._axis_mode("horizontal lines")
        left, right, y = self._column("left", left), self._column("right", right), \
            self._row("y", y)
        if right < left:
            raise ValueError(f"left = {left} passes right = {right}")
        _lib.GFXDrawHorizontalLine(ctypes.byref(self._record),
                                   ctypes.byref(_library.Rect(left, 0, right, y)))

    def vline(self, x: int, top: int, bottom: int) -> None:
        """Draws column x from row top to row bottom, inclusive (``GFXDrawVerticalLine``).

        Rows count from the last row in memory: row y is array row
        ``height - 1 - y`` (see `Surface`). `ADD` and `SUB` change all four bytes
        with the MMX switch set, bytes 0 to 2 (byte 3 kept) with it clear;
        `ADDS` is refused.
        """
        if type(x) is int and type(top) is int and type(bottom) is int \
                and 0 <= x < self._width and 0 <= top <= bottom < self._height \
                and self._mode != ADDS:
            _GFXDrawVerticalLine(self._ref, _pack_rect(x, top, 0, bottom))
            return
        self._vline_checked(x, top, bottom)

    def _vline_checked(self, x: int, top: int, bottom: int) -> None:
        self._axis_mode("vertical lines")
        x, top, bottom = self._column("x", x), self._row("top", top), self._row("bottom", bottom)
        if bottom < top:
            raise ValueError(f"top = {top} passes bottom = {bottom}")
        _lib.GFXDrawVerticalLine(ctypes.byref(self._record),
                                 ctypes.byref(_library.Rect(x, top, 0, bottom)))

    # ---- lines ----

    def _on(self, x0: object, y0: object, x1: object, y1: object) -> bool:
        """Both end points are ints on the surface: what `_point` accepts."""
        width, height = self._width, self._height
        return type(x0) is int and type(y0) is int and type(x1) is int and type(y1) is int \
            and 0 <= x0 < width and 0 <= x1 < width and 0 <= y0 < height and 0 <= y1 < height

    def _line(self, name: str, x0: int, y0: int, x1: int, y1: int) -> None:
        start, end = _library.Point(*self._point("0", x0, y0)), \
            _library.Point(*self._point("1", x1, y1))
        getattr(_lib, name)(ctypes.byref(self._record), ctypes.byref(start), ctypes.byref(end))

    def line(self, x0: int, y0: int, x1: int, y1: int) -> None:
        """A solid line from (x0, y0) to (x1, y1), both ends drawn (``GFXDrawLine``).

        Rows count directly: y is array row y. The minor axis is rounded down
        in the walking direction, so the two directions of one segment may
        light different pixels. All four bytes become the colour.
        """
        if self._on(x0, y0, x1, y1):
            _GFXDrawLine(self._ref, _pack_point(x0, y0), _pack_point(x1, y1))
            return
        self._line_checked(x0, y0, x1, y1)

    def _line_checked(self, x0: int, y0: int, x1: int, y1: int) -> None:
        self._line("GFXDrawLine", x0, y0, x1, y1)

    def aa_line(self, x0: int, y0: int, x1: int, y1: int) -> None:
        """An antialiased line (``GFXDrawAALine``); rows count directly.

        Each step writes two neighbouring pixels across the minor axis: the
        colour ANDed with the coverage (255 - c, then c) in bytes 0 to 2, and
        byte 3 cleared. Horizontal and vertical lines are solid. Every pixel
        written lies within the box of the two end points.
        """
        if self._on(x0, y0, x1, y1) and x0 <= 32767 and x1 <= 32767 and y0 <= 32767 \
                and y1 <= 32767:
            _GFXDrawAALine(self._ref, _pack_point(x0, y0), _pack_point(x1, y1))
            return
        self._aa_line_checked(x0, y0, x1, y1)

    def _aa_line_checked(self, x0: int, y0: int, x1: int, y1: int) -> None:
        # Both pixels of every step lie within the box of the end points,
        # so end points on the surface keep the line on it.
        self._point("0", x0, y0)
        self._point("1", x1, y1)
        if max(x0, x1, y0, y1) > 32767:
            raise ValueError(f"x0 = {x0}, y0 = {y0}, x1 = {x1}, y1 = {y1}: antialiased lines "
                             f"take coordinates up to 32767")
        self._line("GFXDrawAALine", x0, y0, x1, y1)

    def blend_line(self, x0: int, y0: int, x1: int, y1: int) -> None:
        """A line mixed with the colour at `alpha` (``GFXDrawLineBlend``); rows count directly.

        Each byte p becomes ``clamp(c + 2 * floor((p - c) * w / 65536))``, c
        the colour's byte and ``w = (255 - alpha) * 128`` for bytes 0 to 2
        and 0 for byte 3. The pixels are those of `line` walked from the end
        with the smaller major coordinate.
        """
        if self._on(x0, y0, x1, y1):
            _GFXDrawLineBlend(self._ref, _pack_point(x0, y0), _pack_point(x1, y1))
            return
        self._blend_line_checked(x0, y0, x1, y1)

    def _blend_line_checked(self, x0: int, y0: int, x1: int, y1: int) -> None:
        self._line("GFXDrawLineBlend", x0, y0, x1, y1)

    # ---- masks, glyphs, text ----

    def _target(self, clip: bool) -> Tuple[int, _library.Size]:
        clip = check.flag("clip", clip)
        if clip and not self._whole_rows and not self._empty:
            raise ValueError("clip=True needs C-contiguous pixels: the library clips to the "
                             "whole rows of memory, which would reach past this view")
        # The target's width is the row step: the library steps rows by it.
        return self._record.pixels or 0, _library.Size(self._record.width, self._height)

    def _place(self, what: str, x: int, y: int, width: int, height: int, clip: bool,
               x_name: str = "x") -> None:
        """Refuses a placement that leaves the surface, unless clipping is asked for."""
        check.integer(x_name, x)
        check.integer("y", y)
        if clip or width <= 0 or height <= 0:
            return
        first_row = self._height - 1 - y
        if x < 0 or x + width > self._width or first_row < 0 or first_row + height > self._height:
            raise ValueError(f"{what} of {width} x {height} at {x_name} = {x}, y = {y} reaches "
                             f"outside the {self._width} x {self._height} surface (columns "
                             f"{x} to {x + width - 1}, array rows {first_row} to "
                             f"{first_row + height - 1}); pass clip=True to clip it")

    def _effect_color(self, effect: str, color: Optional[int]) -> Tuple[int, int]:
        effect = check.choice("effect", effect, _EFFECTS)
        return _EFFECTS.index(effect), self.color if color is None else check.colour("color",
                                                                                     color)

    def mask(self, mask: np.ndarray, x: int, y: int, effect: str = "put",
             color: Optional[int] = None, clip: bool = False) -> None:
        """Draws the set pixels of a boolean mask (``GFXPutMonoBMP`` and friends).

        Parameters
        ----------
        mask : ndarray of bool, 2-D
            True draws; False leaves the pixel alone (it is never stored to).
        x, y : int
            Where mask column 0 and mask row 0 land.
        effect : {"put", "add", "sub"}
            Put writes all four bytes of the colour; add and subtract
            saturate bytes 0 to 2 and keep byte 3.
        color : int, optional
            The surface's colour when omitted.
        clip : bool
            False (the default) refuses a mask that does not lie wholly on
            the surface. True lets the library clip it: parts outside are
            skipped (this needs C-contiguous pixels).

        Notes
        -----"""
        if type(mask) is _ndarray and type(x) is int and type(y) is int \
                and (clip is False or clip is True) and type(effect) is str \
                and (color is None or type(color) is int and 0 <= color <= _COLOUR_MAX):
            dtype, shape = mask.dtype, mask.shape
            if (dtype is check.BOOL or dtype == check.BOOL) and len(shape) == 2 \
                    and shape[0] <= _INT32_MAX and shape[1] <= _INT32_MAX \
                    and -_INT32_MAX <= mask.strides[0] <= _INT32_MAX:
                function = _GFXPutMonoBMP if effect == "put" else _GFXAddMonoBMP \
                    if effect == "add" else _GFXSubMonoBMP if effect == "sub" else None
                if function is not None and self._placed(x, y, shape[1], shape[0], clip):
                    if shape[0] and shape[1] and not self._empty:
                        function(self._target_pointer, self._size, _mask_bits(mask),
                                 _pack_size(shape[1], shape[0]), _pack_point(x, y),
                                 self._color if color is None else color)
                    return
        self._mask_checked(mask, x, y, effect, color, clip)

    def _placed(self, x: int, y: int, width: int, height: int, clip: bool) -> bool:
        """What `_target` and `_place` accept, for ints x and y and a flag clip."""
        if not (_INT32_MIN <= x <= _INT32_MAX and _INT32_MIN <= y <= _INT32_MAX):
            return False
        if clip:
            return self._whole_rows or self._empty
        if width <= 0 or height <= 0:
            return True
        first_row = self._height - 1 - y
        return 0 <= x and x + width <= self._width and 0 <= first_row \
            and first_row + height <= self._height

    def _mask_checked(self, mask: np.ndarray, x: int, y: int, effect: str = "put",
                      color: Optional[int] = None, clip: bool = False) -> None:
        mask = _mask_array("mask", mask)
        code, color = self._effect_color(effect, color)
        target, size = self._target(clip)
        self._place("mask", x, y, mask.shape[1], mask.shape[0], clip)
        if mask.size == 0:
            return
        if self._empty:
            return  # no pixel to draw on
        bits = _pack_bits(mask)
        function = (_lib.GFXPutMonoBMP, _lib.GFXAddMonoBMP, _lib.GFXSubMonoBMP)[code]
        function(target, ctypes.byref(size), check.address(bits),
                 ctypes.byref(_library.Size(mask.shape[1], mask.shape[0])),
                 ctypes.byref(_library.Point(x, y)), color)

    def glyph(self, font: Font, index: int, x: int, y: int, effect: str = "put",
              color: Optional[int] = None, clip: bool = False) -> None:
        """Draws glyph number `index` of `font` (``GFXPutMonoFontChr`` and friends).

        The glyph is a mask ``font.height`` rows high cut from the font's
        strip, placed as `mask` places one; arguments as in `mask`.

        Notes
        -----"""
        if type(font) is Font and type(index) is int and type(x) is int and type(y) is int \
                and (clip is False or clip is True) and type(effect) is str \
                and (color is None or type(color) is int and 0 <= color <= _COLOUR_MAX) \
                and 0 <= index < len(font._widths):
            function = _GFXPutMonoFontChr if effect == "put" else _GFXAddMonoFontChr \
                if effect == "add" else _GFXSubMonoFontChr if effect == "sub" else None
            # _placed, written out: this is the call made most.
            width, height, first_row = font._widths[index], font._height, self._height - 1 - y
            if function is not None and _INT32_MIN <= x <= _INT32_MAX \
                    and _INT32_MIN <= y <= _INT32_MAX \
                    and ((self._whole_rows or self._empty) if clip else
                         width <= 0 or height <= 0
                         or (0 <= x and x + width <= self._width and 0 <= first_row
                             and first_row + height <= self._height)):
                if not self._empty:
                    function(self._target_pointer, self._size, font._record, index,
                             _pack_point(x, y), self._color if color is None else color)
                return
        self._glyph_checked(font, index, x, y, effect, color, clip)

    def _glyph_checked(self, font: Font, index: int, x: int, y: int, effect: str = "put",
                       color: Optional[int] = None, clip: bool = False) -> None:
        if not isinstance(font, Font):
            raise TypeError(f"font must be a gfx.Font, not {type(font).__name__}")
        index = check.integer("index", index, 0, len(font.widths) - 1)
        code, color = self._effect_color(effect, color)
        target, size = self._target(clip)
        self._place("glyph", x, y, font.widths[index], font.height, clip)
        if self._empty:
            return  # no pixel to draw on
        function = (_lib.GFXPutMonoFontChr, _lib.GFXAddMonoFontChr, _lib.GFXSubMonoFontChr)[code]
        function(target, ctypes.byref(size), font._record, index,
                 ctypes.byref(_library.Point(x, y)), color)

    def text(self, font: Font, text: str, x: int, y: int, effect: str = "put",
             color: Optional[int] = None, clip: bool = False) -> int:
        """Draws a string of Latin-1 characters from pen x (``GFXDrawString``).

        Each character is drawn with its glyph at the pen, which then moves
        right by the glyph's width and the font's spacing; characters of
        Latin-1 the font lacks are skipped without moving it. A character
        outside Latin-1, or a NUL, raises ValueError (as `Font.measure`
        does): it has no 8-bit code to draw. Every glyph is placed as `mask`
        places a mask; arguments as in `mask`.

        Returns
        -------
        int
            The pen after the last character.

        Notes
        -----"""
        if type(font) is Font and type(text) is str and type(x) is int and type(y) is int \
                and (clip is False or clip is True) and type(effect) is str \
                and (color is None or type(color) is int and 0 <= color <= _COLOUR_MAX) \
                and _INT32_MIN <= x <= _INT32_MAX and _INT32_MIN <= y <= _INT32_MAX \
                and (not clip or self._whole_rows or self._empty):
            code = _EFFECT_CODES.get(effect)
            try:
                encoded = text.encode("latin-1")
            except UnicodeEncodeError:
                code = None  # refused by the full checks
            if code is not None and b"\0" not in encoded:
                # Each glyph's pen must be a 32-bit int and, unless clipping (or
                # for glyphs without rows or columns), the glyph must lie on
                # the surface: all glyphs cover the same rows, then columns
                # pen to pen + width - 1 (which keeps the pen in range).
                width_of, spacing, height = font._width_of, font._spacing, font._height
                right = None
                if not clip and height > 0:
                    first_row = self._height - 1 - y
                    right = self._width if 0 <= first_row and first_row + height <= self._height \
                        else -1
                pen = x
                for char in text:
                    width = width_of.get(char)
                    if width is None:
                        continue  # not in the font: skipped, the pen stays
                    if right is not None and width > 0:
                        if not (0 <= pen and pen + width <= right):
                            break
                    elif not _INT32_MIN <= pen <= _INT32_MAX:
                        break
                    pen += width + spacing
                else:
                    if _INT32_MIN <= pen <= _INT32_MAX:
                        if encoded and not self._empty:
                            _GFXDrawString(self._target_pointer, self._size, font._record,
                                           encoded, _pack_point(x, y),
                                           self._color if color is None else color, code)
                        return pen
        return self._text_checked(font, text, x, y, effect, color, clip)

    def _text_checked(self, font: Font, text: str, x: int, y: int, effect: str = "put",
                      color: Optional[int] = None, clip: bool = False) -> int:
        if not isinstance(font, Font):
            raise TypeError(f"font must be a gfx.Font, not {type(font).__name__}")
        if not isinstance(text, str):
            raise TypeError(f"text must be a str, not {type(text).__name__}")
        encoded = _latin1("text", text)
        code, color = self._effect_color(effect, color)
        target, size = self._target(clip)
        check.integer("x", x)
        check.integer("y", y)
        placed, pen = font._walk(text, x)
        for g, at in placed + [(None, pen)]:
            check.integer("the pen", at)  # the library's pen is a 32-bit integer
            if g is not None:
                self._place(f"glyph {font.chars[g]!r}", at, y, font.widths[g], font.height, clip,
                            "the pen")
        if encoded and not self._empty:
            _lib.GFXDrawString(target, ctypes.byref(size), font._record, encoded,
                               ctypes.byref(_library.Point(x, y)), color, code)
        return pen


for _method in (Surface.mask, Surface.glyph, Surface.text):
    _method.__doc__ += _ORIENTATION


__all__ = ["Font", "Surface"]
