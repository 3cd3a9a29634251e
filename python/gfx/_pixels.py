# SPDX-License-Identifier: MIT
"""The functions on whole arrays: switches, blocks, colour arithmetic, blends,
filters, noise, copies and conversions, and window opacity."""

from __future__ import annotations

import contextlib
import ctypes
import sys
import threading
from typing import Iterator, NamedTuple, Optional, Tuple, Union

import numpy as np

from . import _checks as check
from . import _library

FILL = 0
ADD = 1
SUB = 2
ADDS = 3

_lib = _library.gfx()

# The functions the quick paths call: bare ones (see _library.bare), made
# once. Every call into the library goes through `_lib` (the prepared
# functions, which the full paths call) or one of these names, so that a
# test can stand in for them all.
_GFXFill = _library.bare(_lib, "GFXFill")
_GFXPset = _library.bare(_lib, "GFXPset")
_GFXAddValue = _library.bare(_lib, "GFXAddValue")
_GFXAddsValue = _library.bare(_lib, "GFXAddsValue")
_GFXSubValue = _library.bare(_lib, "GFXSubValue")
_GFXAddBMP = _library.bare(_lib, "GFXAddBMP")
_GFXSubBMP = _library.bare(_lib, "GFXSubBMP")
_GFXXSubBMP = _library.bare(_lib, "GFXXSubBMP")
_GFXAddBMPScaling = _library.bare(_lib, "GFXAddBMPScaling")
_GFXBlacken = _library.bare(_lib, "GFXBlacken")
_GFXOverlay = _library.bare(_lib, "GFXOverlay")
_GFXBlendBMP = _library.bare(_lib, "GFXBlendBMP")
_GFXMonotone = _library.bare(_lib, "GFXMonotone")
_GFXSIMDBlit = _library.bare(_lib, "GFXSIMDBlit")
_GFXSIMDBlit2 = _library.bare(_lib, "GFXSIMDBlit2")
_GFXSIMDBlitTable = _library.bare(_lib, "GFXSIMDBlitTable")
_GFXDecodeRGB = _library.bare(_lib, "GFXDecodeRGB")

_COLOUR_MAX = check.COLOUR_MAX
_quick_pixels = check.quick_pixels
_quick_apart = check.quick_apart
_c_void_p = ctypes.c_void_p

# How each function goes: the common call takes a short way, in which every
# check of the full way is made as a yes-or-no from attribute reads and
# integer arithmetic (see _checks). When any answer is no, the full way
# (the function's `_checked` twin) makes its checks in order and raises
# naming the argument, or takes the call after all. Nothing is written
# before either way has checked everything.


# ---- Switches --------------------------------------------------------------


class Paths(NamedTuple):
    """The three switches: the MMX and SSE switches and the EMMS lock."""

    mmx: bool
    sse: bool
    lock: bool


# The library has no way to read its switches back, so the package keeps
# what it set. They start clear, as the library does when it is loaded.
_paths = Paths(False, False, False)
_paths_lock = threading.Lock()


def get_paths() -> Paths:
    """The switches as this package last set them.

    Returns
    -------
    Paths
        ``(mmx, sse, lock)``. The library cannot report its switches, so a
        change made by other code in the process through the C interface is
        not seen here.
    """
    return _paths


def set_paths(mmx: Optional[bool] = None, sse: Optional[bool] = None,
              lock: Optional[bool] = None) -> Paths:
    """Sets the switches that are given and leaves the others.

    Parameters
    ----------
    mmx : bool, optional
        The MMX switch: functions with a wide path take it.
    sse : bool, optional
        The SSE switch: `blend`, `monotone` and `copy` take their SSE path.
    lock : bool, optional
        The EMMS lock (whether the wide paths that honour it release the
        processor's MMX state).

    Returns
    -------
    Paths
        The switches as they were before.

    Notes
    -----
    The switches are process-wide: they change the path of every thread's
    calls.
    """
    global _paths
    wanted = {name: check.flag(name, value) for name, value in
              (("mmx", mmx), ("sse", sse), ("lock", lock)) if value is not None}
    with _paths_lock:
        before = _paths
        new = before._replace(**wanted)
        if "mmx" in wanted:
            _lib.GFXEnableMMX(int(new.mmx))
        if "sse" in wanted:
            _lib.GFXEnableSSE(int(new.sse))
        if "lock" in wanted:
            _lib.GFXLockEMMS(int(new.lock))
        _paths = new
    return before


@contextlib.contextmanager
def paths(mmx: Optional[bool] = None, sse: Optional[bool] = None,
          lock: Optional[bool] = None) -> Iterator[Paths]:
    """A context in which the given switches hold; on leaving, all three are restored.

    Examples
    --------
    >>> with gfx.paths(mmx=True, sse=True):
    ...     gfx.add(dst, src)   # the wide add
    """
    before = set_paths(mmx, sse, lock)
    try:
        yield _paths
    finally:
        set_paths(*before)


def plain() -> contextlib.AbstractContextManager:
    """``paths(mmx=False, sse=False)``: every function on its plain path."""
    return paths(mmx=False, sse=False)


def wide() -> contextlib.AbstractContextManager:
    """``paths(mmx=True, sse=True)``: every function on its wide path."""
    return paths(mmx=True, sse=True)


# ---- Aligned blocks --------------------------------------------------------


class _Block:
    """Memory from the library's block allocator, given back when the last array on it goes."""

    def __init__(self, count: int):
        address = _lib.GFXAlloc(count * 4)
        if not address:
            raise MemoryError(f"the library refused a block of {count * 4} bytes")
        self.address = address
        self._free = _lib.GFXFree  # kept here: module globals may be gone when the last array is
        self.__array_interface__ = {"shape": (count,), "typestr": "<u4",
                                    "data": (address, False), "version": 3}

    def __del__(self):
        self._free(self.address)


def zeros(shape: Union[int, Tuple[int, ...]]) -> np.ndarray:
    """A zero-filled uint32 array whose first pixel lies on a 16-byte boundary.

    The memory comes from the library's block allocator (``GFXAlloc``) and
    is given back (``GFXFree``) when the array and every view of it are gone.

    Parameters
    ----------
    shape : int or tuple of int
        ``width`` or ``(height, width)``. The block holds at most
        2**31 - 1 bytes.
    """
    dims = (shape,) if not isinstance(shape, tuple) else shape
    if len(dims) not in (1, 2):
        raise ValueError(f"shape = {shape!r} must have 1 or 2 dimensions")
    dims = tuple(check.integer("shape", d, 0) for d in dims)
    count = int(np.prod(dims, dtype=object))
    if count * 4 > check.INT32_MAX:
        raise ValueError(f"shape = {shape!r} needs {count * 4} bytes, more than one block "
                         f"holds ({check.INT32_MAX})")
    return np.asarray(_Block(count)).reshape(dims)


# ---- Shared helpers ----------------------------------------------------------


def _rows(unit: int, *arrays: np.ndarray) -> Iterator[Tuple[Tuple[int, ...], int]]:
    """The spans of a call on arrays of one shape: each row is a span.

    Yields the addresses of each span in every array, with its length. When
    every array is C-contiguous and the rows are whole `unit`s of pixels, all
    rows are one span: the same pixels get the same results, in one call.
    """
    first = arrays[0]
    if first.size == 0:
        return
    if first.ndim == 1 or (first.shape[-1] % unit == 0
                           and all(a.flags.c_contiguous for a in arrays)):
        yield tuple(check.address(a) for a in arrays), int(first.size)
        return
    bases = [check.address(a) for a in arrays]
    for r in range(first.shape[0]):
        yield tuple(b + r * a.strides[0] for b, a in zip(bases, arrays)), int(first.shape[1])


def _quick_rows(function, unit: int, arrays: Tuple[np.ndarray, ...],
                pointers: Tuple[ctypes.c_void_p, ...], values: Tuple[int, ...]) -> None:
    """`_rows` for arrays of one shape that the quick checks took, at `pointers`:
    calls ``function(*span pointers, *values, length)`` for each span."""
    shape = arrays[0].shape
    if len(shape) == 1:
        if shape[0]:
            function(*pointers, *values, shape[0])
        return
    height, width = shape
    if not height or not width:
        return
    # C-contiguous as numpy has it, for arrays whose columns are adjacent:
    # one row, or rows a row's width apart.
    whole = 4 * width
    if width % unit == 0 and (height == 1 or all(a.strides[0] == whole for a in arrays)):
        function(*pointers, *values, height * width)
        return
    starts = [p.value for p in pointers]
    steps = [a.strides[0] for a in arrays]
    for r in range(height):
        function(*[_c_void_p(b + r * step) for b, step in zip(starts, steps)], *values, width)


def _span_arrays(dst: np.ndarray, *sources: Tuple[str, np.ndarray],
                 name: str = "dst") -> np.ndarray:
    dst = check.pixels(name, dst)
    check.size_fits(name, dst)
    check.count_fits(name, dst)
    for source_name, src in sources:
        check.pixels(source_name, src, writable=False)
        check.same_shape(source_name, src, name, dst)
        check.same_or_apart(name, dst, source_name, src)
    return dst


# ---- Constant colour ---------------------------------------------------------


def _row_operation(name: str, dst: np.ndarray, src: Optional[np.ndarray], *values: int):
    dst = check.pixels("dst", dst)
    check.size_fits("dst", dst)
    src = dst if src is None else src
    check.pixels("src", src, writable=False)
    check.same_shape("src", src, "dst", dst)
    if dst.size == 0:
        return
    if src.ndim == 2 and src.shape[0] > 1 and src.strides[0] != dst.strides[0]:
        raise ValueError(f"src has a row stride of {src.strides[0]} bytes and dst of "
                         f"{dst.strides[0]}: one row step serves both")
    check.same_or_apart("dst", dst, "src", src)
    rows = 1 if dst.ndim == 1 else dst.shape[0]
    getattr(_lib, name)(check.address(dst), check.address(src), *values, dst.shape[-1],
                        check.row_step(dst), rows)


def _quick_row_operation(function, dst: np.ndarray, src: Optional[np.ndarray],
                         values: Tuple[int, ...]) -> bool:
    """`_row_operation` when the quick checks take its arrays; False when not."""
    d = _quick_pixels(dst, True)
    if d is None:
        return False
    if src is None or src is dst:
        src, s = dst, d
    else:
        s = _quick_pixels(src, False)
        if s is None or src.shape != dst.shape:
            return False
    shape = dst.shape
    if len(shape) == 1:
        if not shape[0]:
            return True
        rows, step = 1, shape[0]
    else:
        rows, width = shape
        if not rows or not width:
            return True
        step = width
        if rows > 1:
            if src.strides[0] != dst.strides[0]:
                return False
            step = dst.strides[0] // 4
    if src is not dst and not _quick_apart(shape, dst, d, src, s):
        return False
    function(d, s, *values, shape[-1], step, rows)
    return True


def add_value(dst: np.ndarray, color: int, src: Optional[np.ndarray] = None) -> None:
    """Adds a colour to every pixel, each of the four bytes with saturation (``GFXAddValue``).

    ``dst = min(src + color, 255)`` per byte, byte 3 included, on every path.

    Parameters
    ----------
    dst : ndarray of uint32, 1-D or 2-D
        The pixels written. A 2-D array may be a view with any row stride in
        whole pixels, negative too (one call with that row step).
    color : int
        The colour value added, 0 to 2**32 - 1.
    src : ndarray of uint32, optional
        The pixels read: `dst` itself when omitted, else an array of the same
        shape and row stride that is `dst` or shares no memory with it.

    Notes
    -----
    Row rule: none beyond the array's own rows; row 0 is done first.
    """
    if not (type(color) is int and 0 <= color <= _COLOUR_MAX
            and _quick_row_operation(_GFXAddValue, dst, src, (color,))):
        _add_value_checked(dst, color, src)


def _add_value_checked(dst: np.ndarray, color: int, src: Optional[np.ndarray] = None) -> None:
    _row_operation("GFXAddValue", dst, src, check.colour("color", color))


def adds_value(dst: np.ndarray, color: int, ceiling: int,
               src: Optional[np.ndarray] = None) -> None:
    """Adds a colour and holds bytes 0 to 2 at or below the ceiling's (``GFXAddsValue``).

    Bytes 0 to 2 become ``min(p + c, m)``, m the ceiling's byte; byte 3
    becomes ``min(p + c, 255)``. Arguments as in `add_value`.
    """
    if not (type(color) is int and 0 <= color <= _COLOUR_MAX
            and type(ceiling) is int and 0 <= ceiling <= _COLOUR_MAX
            and _quick_row_operation(_GFXAddsValue, dst, src, (color, ceiling))):
        _adds_value_checked(dst, color, ceiling, src)


def _adds_value_checked(dst: np.ndarray, color: int, ceiling: int,
                        src: Optional[np.ndarray] = None) -> None:
    _row_operation("GFXAddsValue", dst, src, check.colour("color", color),
                   check.colour("ceiling", ceiling))


def sub_value(dst: np.ndarray, color: int, src: Optional[np.ndarray] = None) -> None:
    """Subtracts a colour from every pixel, each of the four bytes with saturation (``GFXSubValue``).

    Arguments as in `add_value`.
    """
    if not (type(color) is int and 0 <= color <= _COLOUR_MAX
            and _quick_row_operation(_GFXSubValue, dst, src, (color,))):
        _sub_value_checked(dst, color, src)


def _sub_value_checked(dst: np.ndarray, color: int, src: Optional[np.ndarray] = None) -> None:
    _row_operation("GFXSubValue", dst, src, check.colour("color", color))


def fill(dst: np.ndarray, color: int) -> None:
    """Sets every pixel to the colour, all four bytes (``GFXFill``).

    Parameters
    ----------
    dst : ndarray of uint32, 1-D or 2-D
        A 2-D array may be a view with a row stride in whole pixels; each row
        is filled as its own span.
    color : int
        The colour value, 0 to 2**32 - 1.
    """
    if type(color) is int and 0 <= color <= _COLOUR_MAX:
        d = _quick_pixels(dst, True)
        if d is not None:
            shape = dst.shape
            if len(shape) == 1:
                if shape[0]:
                    _GFXFill(d, color, shape[0])
                return
            height, width = shape
            if height and width:
                step = dst.strides[0]
                if height == 1 or step == 4 * width:  # C-contiguous: one span
                    _GFXFill(d, color, height * width)
                else:
                    start = d.value
                    for r in range(height):
                        _GFXFill(_c_void_p(start + r * step), color, width)
            return
    _fill_checked(dst, color)


def _fill_checked(dst: np.ndarray, color: int) -> None:
    dst = _span_arrays(dst)
    color = check.colour("color", color)
    for (d,), n in _rows(1, dst):
        _lib.GFXFill(d, color, n)


def pset(dst: np.ndarray, index: Union[int, Tuple[int, int]], color: int,
         mode: int = FILL) -> None:
    """Applies a draw mode to one pixel (``GFXPset``).

    Parameters
    ----------
    dst : ndarray of uint32, 1-D or 2-D
    index : int or (int, int)
        The pixel: an index into a 1-D array, or ``(row, column)`` in memory
        order for a 2-D one (row 0 is the array's first row). Negative
        indices are refused, not counted from the end.
    color : int
        The colour value.
    mode : int
        `FILL` (all four bytes), `ADD` or `SUB`. With the MMX switch set the
        add and subtract change all four bytes; with it clear, bytes 0 to 2
        and byte 3 is kept.
    """
    if type(color) is int and 0 <= color <= _COLOUR_MAX and type(mode) is int \
            and FILL <= mode <= SUB:
        d = _quick_pixels(dst, True)
        if d is not None:
            shape = dst.shape
            if len(shape) == 1:
                if type(index) is int and 0 <= index < shape[0]:
                    _GFXPset(_c_void_p(d.value + index * dst.strides[0]), color, mode)
                    return
            elif type(index) is tuple and len(index) == 2:
                row, column = index
                if type(row) is int and type(column) is int and 0 <= row < shape[0] \
                        and 0 <= column < shape[1]:
                    strides = dst.strides
                    _GFXPset(_c_void_p(d.value + row * strides[0] + column * strides[1]), color,
                             mode)
                    return
    _pset_checked(dst, index, color, mode)


def _pset_checked(dst: np.ndarray, index: Union[int, Tuple[int, int]], color: int,
                  mode: int = FILL) -> None:
    dst = check.pixels("dst", dst)
    color = check.colour("color", color)
    mode = check.integer("mode", mode, FILL, SUB)
    if dst.ndim == 1:
        if isinstance(index, tuple):
            raise TypeError(f"index = {index!r} must be an int for a 1-D array")
        i = check.integer("index", index, 0, max(dst.shape[0] - 1, 0))
        if dst.shape[0] == 0:
            raise ValueError(f"index = {i} is outside an empty array")
        address = check.address(dst) + i * dst.strides[0]
    else:
        if not isinstance(index, tuple) or len(index) != 2:
            raise TypeError(f"index = {index!r} must be (row, column) for a 2-D array")
        row = check.integer("index[0]", index[0], 0, dst.shape[0] - 1)
        column = check.integer("index[1]", index[1], 0, dst.shape[1] - 1)
        address = check.address(dst) + row * dst.strides[0] + column * dst.strides[1]
    _lib.GFXPset(address, color, mode)


# ---- Two buffers -------------------------------------------------------------

_TWO_BUFFER_PATHS = """
    On the wide path (MMX switch set) each row is done in groups of four
    pixels from its start, all four bytes, and the last ``width % 4`` pixels
    of each row are left alone. On the plain path every pixel is done but
    byte 3 of `dst` is kept."""


def _two_buffers(name: str, dst: np.ndarray, src: np.ndarray, unit: int, *values: int) -> None:
    dst = _span_arrays(dst, ("src", src))
    function = getattr(_lib, name)
    for (d, s), n in _rows(unit, dst, src):
        if values:
            function(d, s, *values, n)
        else:
            function(d, s, n)


def _quick_two(function, unit: int, dst: np.ndarray, src: np.ndarray,
               values: Tuple[int, ...]) -> bool:
    """`_two_buffers` when the quick checks take its arrays; False when not."""
    d = _quick_pixels(dst, True)
    if d is None:
        return False
    s = _quick_pixels(src, False)
    shape = dst.shape
    if s is None or src.shape != shape \
            or not (src is dst or _quick_apart(shape, dst, d, src, s)):
        return False
    if len(shape) == 1:
        if shape[0]:
            function(d, s, *values, shape[0])
        return True
    height, width = shape
    if height and width:
        whole, d_step, s_step = 4 * width, dst.strides[0], src.strides[0]
        if width % unit == 0 and (height == 1 or (d_step == whole and s_step == whole)):
            function(d, s, *values, height * width)  # both C-contiguous: one span
        else:
            d, s = d.value, s.value
            for r in range(height):
                function(_c_void_p(d + r * d_step), _c_void_p(s + r * s_step), *values, width)
    return True


def _with_notes(notes: str):
    """Appends shared notes to a function's docstring."""

    def decorate(function):
        function.__doc__ = (function.__doc__ or "").rstrip() + "\n\n    Notes\n    -----" + notes
        return function

    return decorate


@_with_notes(_TWO_BUFFER_PATHS)
def add(dst: np.ndarray, src: np.ndarray) -> None:
    """``dst = dst + src`` per byte, with saturation (``GFXAddBMP``).

    Parameters
    ----------
    dst : ndarray of uint32, 1-D or 2-D
        A 2-D array may be a view with a row stride in whole pixels; each
        row is its own span.
    src : ndarray of uint32
        The same shape; `dst` itself, or sharing no memory with it.
    """
    if not _quick_two(_GFXAddBMP, 4, dst, src, ()):
        _add_checked(dst, src)


def _add_checked(dst: np.ndarray, src: np.ndarray) -> None:
    _two_buffers("GFXAddBMP", dst, src, 4)


@_with_notes(_TWO_BUFFER_PATHS)
def subtract(dst: np.ndarray, src: np.ndarray) -> None:
    """``dst = dst - src`` per byte, with saturation (``GFXSubBMP``).

    Arguments as in `add`.
    """
    if not _quick_two(_GFXSubBMP, 4, dst, src, ()):
        _subtract_checked(dst, src)


def _subtract_checked(dst: np.ndarray, src: np.ndarray) -> None:
    _two_buffers("GFXSubBMP", dst, src, 4)


@_with_notes(_TWO_BUFFER_PATHS)
def reverse_subtract(dst: np.ndarray, src: np.ndarray) -> None:
    """``dst = src - dst`` per byte, with saturation (``GFXXSubBMP``).

    Arguments as in `add`.
    """
    if not _quick_two(_GFXXSubBMP, 4, dst, src, ()):
        _reverse_subtract_checked(dst, src)


def _reverse_subtract_checked(dst: np.ndarray, src: np.ndarray) -> None:
    _two_buffers("GFXXSubBMP", dst, src, 4)


_PAIRS = """
    Only the wide path (MMX switch set) does anything: each row in pairs
    from its start, all four bytes, an odd last pixel of each row left
    alone. With the MMX switch clear nothing is written."""


@_with_notes(_PAIRS)
def add_scaled(dst: np.ndarray, src: np.ndarray, factor: int) -> None:
    """``dst = dst + ((src * f) >> 8)`` per byte, f the factor's byte (``GFXAddBMPScaling``).

    Each scaled byte is rounded down before the sum saturates.

    Parameters
    ----------
    dst, src : ndarray of uint32
        As in `add`.
    factor : int
        A colour value whose byte k scales byte k.
    """
    if not (type(factor) is int and 0 <= factor <= _COLOUR_MAX
            and _quick_two(_GFXAddBMPScaling, 2, dst, src, (factor,))):
        _add_scaled_checked(dst, src, factor)


def _add_scaled_checked(dst: np.ndarray, src: np.ndarray, factor: int) -> None:
    _two_buffers("GFXAddBMPScaling", dst, src, 2, check.colour("factor", factor))


@_with_notes(_PAIRS)
def scale(dst: np.ndarray, src: np.ndarray, factor: int) -> None:
    """``dst = (src * f) >> 8`` per byte, f the factor's byte (``GFXBlacken``, ``GFXWhiten``).

    The old `dst` plays no part. Arguments as in `add_scaled`.
    """
    if not (type(factor) is int and 0 <= factor <= _COLOUR_MAX
            and _quick_two(_GFXBlacken, 2, dst, src, (factor,))):
        _scale_checked(dst, src, factor)


def _scale_checked(dst: np.ndarray, src: np.ndarray, factor: int) -> None:
    _two_buffers("GFXBlacken", dst, src, 2, check.colour("factor", factor))


def overlay(dst: np.ndarray, src: np.ndarray) -> None:
    """Copies every source pixel that is not 0 (all 32 bits) (``GFXOverlay``).

    Every pixel, all four bytes, whatever the switches. Arguments as in `add`.
    """
    if not _quick_two(_GFXOverlay, 1, dst, src, ()):
        _overlay_checked(dst, src)


def _overlay_checked(dst: np.ndarray, src: np.ndarray) -> None:
    _two_buffers("GFXOverlay", dst, src, 1)


def blend(dst: np.ndarray, a: np.ndarray, b: np.ndarray, weight_a: int, weight_b: int) -> None:
    """``dst = min(((a * wa) >> 8) + ((b * wb) >> 8), 255)`` per byte (``GFXBlendBMP``).

    Parameters
    ----------
    dst : ndarray of uint32, 1-D or 2-D
        A 2-D array may be a view with a row stride in whole pixels; each
        row is its own span. Its old pixels play no part.
    a, b : ndarray of uint32
        The same shape; each is `dst` itself or shares no memory with it.
    weight_a, weight_b : int
        Colour values whose byte k weighs byte k, byte 3 included.

    Notes
    -----
    With the SSE switch set each row is done in groups of four from its
    start and its last ``width % 4`` pixels are left alone; else with the
    MMX switch set in pairs, an odd last pixel left alone; with both clear
    nothing is written.
    """
    if type(weight_a) is int and 0 <= weight_a <= _COLOUR_MAX and type(weight_b) is int \
            and 0 <= weight_b <= _COLOUR_MAX:
        d = _quick_pixels(dst, True)
        if d is not None:
            pa, pb, shape = _quick_pixels(a, False), _quick_pixels(b, False), dst.shape
            if pa is not None and pb is not None and a.shape == shape == b.shape \
                    and _quick_apart(shape, dst, d, a, pa) and _quick_apart(shape, dst, d, b, pb):
                _quick_rows(_GFXBlendBMP, 4, (dst, a, b), (d, pa, pb), (weight_a, weight_b))
                return
    _blend_checked(dst, a, b, weight_a, weight_b)


def _blend_checked(dst: np.ndarray, a: np.ndarray, b: np.ndarray, weight_a: int,
                   weight_b: int) -> None:
    dst = _span_arrays(dst, ("a", a), ("b", b))
    weight_a = check.colour("weight_a", weight_a)
    weight_b = check.colour("weight_b", weight_b)
    for (d, pa, pb), n in _rows(4, dst, a, b):
        _lib.GFXBlendBMP(d, pa, pb, weight_a, weight_b, n)


# ---- Filters and noise -------------------------------------------------------


def monotone(pixels: np.ndarray, level: int) -> None:
    """Pulls bytes 0 to 2 of every pixel toward its grey, in place (``GFXMonotone``).

    The grey is ``((p0 + p1 + p2) * 21845) >> 16``; each channel keeps
    ``floor((c - grey) * L / 256)`` of its distance, L the level (above 255
    counts as 255).

    Parameters
    ----------
    pixels : ndarray of uint32, 1-D or 2-D
        A 2-D array may be a view with a row stride in whole pixels; each
        row is its own span.
    level : int
        0 (grey) to 2**32 - 1.

    Notes
    -----
    The wide paths do each row in pairs, an odd last pixel left alone, and
    pull byte 3 too: toward its own grey with the SSE switch set, toward the
    pixel's grey with only the MMX switch set. The plain path does every
    pixel and keeps byte 3.
    """
    if type(level) is int and 0 <= level <= _COLOUR_MAX:
        p = _quick_pixels(pixels, True)
        if p is not None:
            _quick_rows(_GFXMonotone, 2, (pixels,), (p,), (level,))
            return
    _monotone_checked(pixels, level)


def _monotone_checked(pixels: np.ndarray, level: int) -> None:
    pixels = _span_arrays(pixels, name="pixels")
    level = check.colour("level", level)
    for (p,), n in _rows(2, pixels):
        _lib.GFXMonotone(p, level, n)


def _image(name: str, value: np.ndarray, writable: bool = True) -> np.ndarray:
    value = check.pixels(name, value, ndim=(2,), writable=writable, contiguous=True)
    check.size_fits(name, value)
    check.count_fits(name, value)
    return value


def blur(dst: np.ndarray, src: np.ndarray) -> None:
    """The mean of each pixel's four neighbours, for rows 1 to height - 2 (``GFXBlur``).

    Each byte becomes ``(left + right + above + below) >> 2``. The
    neighbours are taken in memory order, not clipped to the row: the left
    neighbour of column 0 is the last pixel of the row above.

    Parameters
    ----------
    dst : ndarray of uint32, 2-D, C-contiguous
        Rows 0 and height - 1 are not written.
    src : ndarray of uint32, 2-D, C-contiguous
        The same shape: `dst` itself (the blur then runs in place, left to
        right and top to bottom, each pixel seeing those replaced before it)
        or sharing no memory with it.

    Notes
    -----
    With the MMX switch set all four bytes are averaged; with it clear
    bytes 0 to 2, and byte 3 of `dst` is kept.
    """
    dst = _image("dst", dst)
    src = _image("src", src, writable=False)
    check.same_shape("src", src, "dst", dst)
    check.same_or_apart("dst", dst, "src", src)
    if dst.size:
        _lib.GFXBlur(check.address(dst), check.address(src), dst.shape[1], dst.shape[0])


def _noise(name: str, dst: np.ndarray, src: Optional[np.ndarray], amplitude: int) -> None:
    dst = _image("dst", dst)
    src = dst if src is None else _image("src", src, writable=False)
    check.same_shape("src", src, "dst", dst)
    check.same_or_apart("dst", dst, "src", src)
    amplitude = check.integer("amplitude", amplitude)
    if dst.size:
        getattr(_lib, name)(check.address(dst), check.address(src), amplitude, dst.shape[1],
                            dst.shape[0])


_NOISE = """
    One value is drawn from the C runtime's ``rand`` per row, in row order
    (see `seed`). Each row is walked in pairs from its start; an accumulator
    that starts at 0 for the call and advances by the row's value (its low
    byte) after each pair gives ``n = max(acc - threshold, 0)``, applied to
    bytes 0 to 2 of both pixels of the pair, with saturation; an odd last
    pixel is done alone. Byte 3 comes from `src`. It needs the MMX switch and
    a non-zero amplitude: otherwise nothing is drawn or written."""


@_with_notes(_NOISE)
def add_noise(dst: np.ndarray, amplitude: int, src: Optional[np.ndarray] = None) -> None:
    """Copies `src` into `dst` adding a grey sawtooth (``GFXAddNoise``).

    Parameters
    ----------
    dst : ndarray of uint32, 2-D, C-contiguous
    amplitude : int
        Only its low byte counts: the threshold is ``255 - (amplitude & 255)``.
    src : ndarray of uint32, optional
        The same shape: `dst` itself when omitted, or sharing no memory.
    """
    _noise("GFXAddNoise", dst, src, amplitude)


@_with_notes(_NOISE)
def sub_noise(dst: np.ndarray, amplitude: int, src: Optional[np.ndarray] = None) -> None:
    """Copies `src` into `dst` subtracting a grey sawtooth (``GFXSubNoise``).

    Arguments as in `add_noise`.
    """
    _noise("GFXSubNoise", dst, src, amplitude)


def slice_noise(pixels: np.ndarray, amplitude: int) -> None:
    """Shifts every row sideways by its own random offset, in place (``GFXAddSliceNoise``).

    Row offsets are ``(r % (2 * A)) - A`` for a value r drawn from the C
    runtime's ``rand`` (see `seed`): the first value drawn moves the last
    row of the array, the last value the first row. Pixels uncovered by the
    shift become 0.

    Parameters
    ----------
    pixels : ndarray of uint32, 2-D, C-contiguous
    amplitude : int
        A, from 1 to the width.
    """
    pixels = _image("pixels", pixels)
    amplitude = check.integer("amplitude", amplitude, 1, max(pixels.shape[1], 1))
    if pixels.size:
        _lib.GFXAddSliceNoise(check.address(pixels), amplitude, pixels.shape[1], pixels.shape[0])


_c_runtime = None


def seed(value: int) -> None:
    """Seeds the C runtime's ``rand``, which the noise functions draw from (``srand``)."""
    global _c_runtime
    value = check.integer("value", value, 0, 2**32 - 1)
    if _c_runtime is None:
        _c_runtime = ctypes.cdll.msvcrt if sys.platform == "win32" else ctypes.CDLL(None)
    _c_runtime.srand(ctypes.c_uint(value))


# ---- Copies and conversions --------------------------------------------------


def copy(dst: np.ndarray, src: np.ndarray) -> None:
    """Copies `src` into `dst`, all four bytes (``GFXSIMDBlit``, ``GFXSIMDBlit2``).

    Parameters
    ----------
    dst : ndarray of uint32, 1-D or 2-D
        A 2-D array may be a view with any row stride in whole pixels,
        negative too; the memory between its rows is not touched.
    src : ndarray of uint32
        The same shape, with any row stride of its own.

    Notes
    -----
    A 1-D copy is one run, with cache-bypassing stores when the SSE switch
    is set; overlapping runs copy as if through a buffer. A 2-D copy is one
    run when both arrays are C-contiguous, and else row by row from row 0,
    each row as if through a buffer.
    """
    d = _quick_pixels(dst, True)
    if d is not None:
        s = _quick_pixels(src, False)
        if s is not None and src.shape == dst.shape:
            shape = dst.shape
            if len(shape) == 1:
                if shape[0]:
                    _GFXSIMDBlit(d, s, shape[0])
            elif shape[0] and shape[1]:
                _GFXSIMDBlit2(d, s, shape[1], shape[0], dst.strides[0], src.strides[0])
            return
    _copy_checked(dst, src)


def _copy_checked(dst: np.ndarray, src: np.ndarray) -> None:
    dst = check.pixels("dst", dst)
    src = check.pixels("src", src, writable=False)
    check.same_shape("src", src, "dst", dst)
    check.size_fits("dst", dst)
    check.size_fits("src", src)
    if dst.size == 0:
        return
    if dst.ndim == 1:
        _lib.GFXSIMDBlit(check.address(dst), check.address(src), check.count_fits("dst", dst))
    else:
        _lib.GFXSIMDBlit2(check.address(dst), check.address(src), dst.shape[1], dst.shape[0],
                          dst.strides[0], src.strides[0])


def lookup(dst: np.ndarray, src: np.ndarray, table: np.ndarray) -> None:
    """``dst = table[src & 255]``: a palette look-up (``GFXSIMDBlitTable``).

    Parameters
    ----------
    dst, src : ndarray of uint32, 1-D or 2-D
        The same shape; a 2-D array may be a view with a row stride in whole
        pixels. Any overlap works: pixels are done one at a time, in order,
        each read seeing the writes before it, so ``dst is src`` remaps in
        place.
    table : ndarray of uint32, shape (256,)
    """
    d = _quick_pixels(dst, True)
    if d is not None and type(table) is np.ndarray and table.shape == (256,):
        s = _quick_pixels(src, False)
        dtype, flags = table.dtype, table.flags
        if s is not None and src.shape == dst.shape and flags.aligned and flags.c_contiguous \
                and (dtype is check.UINT32 or dtype == check.UINT32):
            _quick_rows(_GFXSIMDBlitTable, 1, (dst, src), (d, s), (check.pointer(table),))
            return
    _lookup_checked(dst, src, table)


def _lookup_checked(dst: np.ndarray, src: np.ndarray, table: np.ndarray) -> None:
    dst = check.pixels("dst", dst)
    check.size_fits("dst", dst)
    check.count_fits("dst", dst)
    check.pixels("src", src, writable=False)
    check.same_shape("src", src, "dst", dst)
    table = check.pixels("table", table, ndim=(1,), writable=False, contiguous=True)
    if table.shape != (256,):
        raise ValueError(f"table has shape {table.shape}: it must hold 256 entries")
    for (d, s), n in _rows(1, dst, src):
        _lib.GFXSIMDBlitTable(d, s, check.address(table), n)


def displace(dst: np.ndarray, base: np.ndarray, offsets: np.ndarray) -> None:
    """Each pixel is the 32-bit word at a byte offset into `base` (``GFXDisplace``).

    Parameters
    ----------
    dst : ndarray of uint32, 2-D
        May be a view with any row stride in whole pixels, negative too.
    base : ndarray, C-contiguous
        Any dtype: the offsets count its bytes.
    offsets : ndarray of int32, the shape of `dst`, C-contiguous
        ``dst[r, c]`` is the word at byte ``offsets[r, c]`` of `base`; every
        offset must lie from 0 to ``base.nbytes - 4``, at any alignment.

    Notes
    -----
    Pixels are done in order, row 0 first. `dst` may overlap `base`: each
    word read sees the pixels written before it. The offsets are read as
    they are when the call is made: it checks them and works from a private
    copy, so `dst` may overlap `offsets` too, and no pixel written early
    (nor another thread) can turn an offset read later into one that was
    never checked.
    """
    dst = check.pixels("dst", dst, ndim=(2,))
    check.size_fits("dst", dst)
    if not isinstance(base, np.ndarray):
        raise TypeError(f"base must be a numpy array, not {type(base).__name__}")
    if not base.flags.c_contiguous:
        raise ValueError(f"base must be C-contiguous: {check._shown(base)}")
    if not isinstance(offsets, np.ndarray) or offsets.dtype != np.int32:
        raise TypeError(f"offsets must be a numpy array of int32, not "
                        f"{getattr(offsets, 'dtype', type(offsets).__name__)}")
    if not offsets.flags.c_contiguous:
        raise ValueError(f"offsets must be C-contiguous: {check._shown(offsets)}")
    if not offsets.flags.aligned:
        raise ValueError(f"offsets must start on a 4-byte boundary: {check._shown(offsets)}")
    check.same_shape("offsets", offsets, "dst", dst)
    if dst.size == 0:
        return
    offsets = offsets.copy()  # the values checked below are the values read
    low, high = int(offsets.min()), int(offsets.max())
    if low < 0 or high > base.nbytes - 4:
        bad = np.argwhere((offsets < 0) | (offsets > base.nbytes - 4))[0]
        raise ValueError(f"offsets[{bad[0]}, {bad[1]}] = {int(offsets[tuple(bad)])} reads "
                         f"outside base, whose words start at bytes 0 to {base.nbytes - 4}")
    _lib.GFXDisplace(check.address(dst), check.address(base), check.address(offsets),
                     dst.shape[1], dst.shape[0], dst.strides[0])


def rgb24(src: np.ndarray, out: Optional[np.ndarray] = None) -> np.ndarray:
    """Packs pixels into three bytes each (``GFXRGB24``).

    Each group of four pixels P0..P3 of a row (counted from the row's start)
    becomes twelve bytes, ``P0 | P1 << 24 | P2 << 48 | P3 << 72``: bytes 0 to
    2 of each pixel, with byte 3 of P0, P1 and P2 ORed into the first byte of
    the next pixel and byte 3 of P3 dropped. With byte 3 clear that is plain
    24-bit output. A row's last ``width % 4`` pixels are packed as a group of
    their own, as if followed by pixels of 0.

    Parameters
    ----------
    src : ndarray of uint32, 1-D or 2-D
        A 2-D array may be a view with a row stride in whole pixels.
    out : ndarray of uint8, optional
        Shape ``src.shape + (3,)``, C-contiguous, sharing no memory with
        `src`; a new array when omitted.

    Returns
    -------
    ndarray of uint8, shape ``src.shape + (3,)``
    """
    src = check.pixels("src", src, writable=False)
    check.size_fits("src", src)
    shape = src.shape + (3,)
    if out is None:
        out = np.empty(shape, np.uint8)
    else:
        if not isinstance(out, np.ndarray) or out.dtype != np.uint8:
            raise TypeError(f"out must be a numpy array of uint8, not "
                            f"{getattr(out, 'dtype', type(out).__name__)}")
        if out.shape != shape or not out.flags.c_contiguous or not out.flags.writeable:
            raise ValueError(f"out must be a writable C-contiguous array of shape {shape}: "
                             f"{check._shown(out)}")
        check.same_or_apart("out", out, "src", src)
    if src.size == 0:
        return out
    width = src.shape[-1]
    check.count_fits("src", src)
    flat_src = src.reshape(1, width) if src.ndim == 1 else src
    flat_out = out.reshape(flat_src.shape[0], width * 3)
    whole = width - width % 4
    if whole and (width % 4 == 0 and src.flags.c_contiguous):
        _lib.GFXRGB24(check.address(flat_out), check.address(flat_src), 0, width,
                      flat_src.shape[0])
        return out
    tail_in = np.zeros(4, np.uint32)
    tail_out = np.zeros(12, np.uint8)
    for r in range(flat_src.shape[0]):
        row = flat_src[r]
        if whole:
            _lib.GFXRGB24(check.address(flat_out[r]), check.address(row), 0, whole, 1)
        if whole < width:
            tail_in[:] = 0
            tail_in[: width - whole] = row[whole:]
            _lib.GFXRGB24(check.address(tail_out), check.address(tail_in), 0, 4, 1)
            flat_out[r, whole * 3:] = tail_out[: (width - whole) * 3]
    return out


def decode_rgb(value: int) -> int:
    """`value` with bytes 0 and 2 exchanged and byte 3 cleared (``GFXDecodeRGB``)."""
    if type(value) is int and 0 <= value <= _COLOUR_MAX:
        return _GFXDecodeRGB(value)  # an int: the result type is c_uint32
    return _decode_rgb_checked(value)


def _decode_rgb_checked(value: int) -> int:
    return int(_lib.GFXDecodeRGB(check.colour("value", value)))


# ---- Window opacity ----------------------------------------------------------

_xcb_loaded = False


def set_window_opacity(window: int, opacity: int) -> None:
    """Makes a window translucent (``GFXSetLayerAlpha``).

    Parameters
    ----------
    window : int
        The window: an HWND on Windows, an X11 window id (on the server
        ``$DISPLAY`` names) on Linux.
    opacity : int
        0 (transparent) to 255 (opaque); 256 makes it an ordinary window
        again. Other values are refused (the C call would take their low
        byte).

    Notes
    -----
    On Linux the library talks to the server through the libxcb already in
    the process; this function loads libxcb first when it is installed, so
    the call works from a program that has not loaded X itself. A server
    that cannot be reached, or a bad window, makes the call do nothing:
    errors of the window system are not reported.
    """
    global _xcb_loaded
    window = check.integer("window", window, 0, 2 ** (8 * ctypes.sizeof(ctypes.c_void_p)) - 1)
    opacity = check.integer("opacity", opacity, 0, 256)
    if sys.platform != "win32" and not _xcb_loaded:
        try:
            ctypes.CDLL("libxcb.so.1", mode=ctypes.RTLD_GLOBAL)
        except OSError:
            pass
        _xcb_loaded = True
    _lib.GFXSetLayerAlpha(window, opacity)
