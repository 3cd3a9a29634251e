# SPDX-License-Identifier: MIT
"""Argument checks. Each raises TypeError or ValueError naming the argument and its value.

Two kinds live here. The full checks (`pixels`, `integer`, `same_or_apart`
and the rest) say what is wrong, in the order the calls check. The quick
ones (`quick_pixels`, `quick_apart`) only answer yes or no, from a few
attribute reads and integer arithmetic: a call takes its short way when
every quick answer is yes, and else runs its full checks, which raise or
(for the few layouts the quick checks leave to them) accept it. A quick
yes is therefore never a yes the full checks would not give.
"""

from __future__ import annotations

import ctypes
import numbers
import sys
from typing import Optional, Tuple

import numpy as np

INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1
COLOUR_MAX = 2**32 - 1

_ndarray = np.ndarray
UINT32 = np.dtype(np.uint32)
BOOL = np.dtype(np.bool_)


def _shown(value: object) -> str:
    if isinstance(value, np.ndarray):
        return f"array(shape={value.shape}, dtype={value.dtype}, strides={value.strides})"
    return repr(value)


def integer(name: str, value: object, low: int = INT32_MIN, high: int = INT32_MAX) -> int:
    """`value` as an int in [low, high]."""
    if type(value) is int:  # the common case, without the ABC look-up below
        if low <= value <= high:
            return value
        raise ValueError(f"{name} = {value} is outside {low} to {high}")
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__} {value!r}")
    number = int(value)
    if not low <= number <= high:
        raise ValueError(f"{name} = {number} is outside {low} to {high}")
    return number


def colour(name: str, value: object) -> int:
    """A 32-bit colour value (the pixel read as a little-endian integer)."""
    return integer(name, value, 0, COLOUR_MAX)


def flag(name: str, value: object) -> bool:
    if value is True or value is False:
        return value
    if isinstance(value, (bool, np.bool_)):
        return bool(value)
    if isinstance(value, numbers.Integral) and int(value) in (0, 1):
        return bool(value)
    raise TypeError(f"{name} must be True or False, not {value!r}")


def pixels(name: str, value: object, ndim: Tuple[int, ...] = (1, 2), writable: bool = True,
           contiguous: bool = False, negative_rows: bool = True) -> np.ndarray:
    """A uint32 array of 1 or 2 dimensions with whole-pixel steps.

    Columns must be adjacent (a column step of 4 bytes); rows may be any
    whole number of pixels apart, at least one row's width either way, or
    only forward when `negative_rows` is false. `contiguous` asks for a
    C-contiguous array (an image without padding).
    """
    if not isinstance(value, np.ndarray):
        raise TypeError(f"{name} must be a numpy array of uint32, not {type(value).__name__}")
    if value.dtype is not UINT32 and value.dtype != UINT32:
        raise TypeError(f"{name} must have dtype uint32, not {value.dtype}")
    if value.ndim not in ndim:
        wanted = " or ".join(f"{n}-D" for n in ndim)
        raise ValueError(f"{name} must be {wanted}, not {value.ndim}-D: {_shown(value)}")
    if writable and not value.flags.writeable:
        raise ValueError(f"{name} is read-only: {_shown(value)}")
    # An empty array goes through every check too: a view without pixels
    # still has the strides a call would take its row step from.
    if not value.flags.aligned:
        raise ValueError(f"{name} must start on a 4-byte boundary: {_shown(value)}")
    if contiguous:
        if not value.flags.c_contiguous:
            raise ValueError(f"{name} must be C-contiguous (rows without padding): "
                             f"{_shown(value)}")
        return value
    if value.shape[-1] > 1 and value.strides[-1] != 4:
        raise ValueError(f"{name} must have adjacent columns (a column stride of 4 bytes): "
                         f"{_shown(value)}")
    if value.ndim == 2 and value.shape[0] > 1:
        stride = value.strides[0]
        if stride % 4:
            raise ValueError(f"{name} must have a row stride of whole pixels: {_shown(value)}")
        if stride < 0 and not negative_rows:
            raise ValueError(f"{name} must have a positive row stride: {_shown(value)}")
        if abs(stride) < 4 * value.shape[1]:
            raise ValueError(f"{name} must have rows at least one row ({4 * value.shape[1]} "
                             f"bytes) apart: {_shown(value)}")
    return value


def row_step(value: np.ndarray) -> int:
    """The distance in pixels from one row of a 2-D array to the next."""
    if value.ndim == 1 or value.shape[0] <= 1:
        return value.shape[-1]
    return value.strides[0] // 4


def same_shape(name: str, value: np.ndarray, other_name: str, other: np.ndarray) -> None:
    if value.shape != other.shape:
        raise ValueError(f"{name} has shape {value.shape}, {other_name} has {other.shape}: "
                         f"they must match")


def _interface_address(value: np.ndarray) -> int:
    return value.__array_interface__["data"][0]


def _data_offset() -> Optional[int]:
    """Where an ndarray object holds its data pointer, or None to ask its interface.

    ``__array_interface__`` builds a dictionary (with a descr list made in
    Python) to say where an array's pixels are: about a microsecond, more
    than the rest of a small call. The pointer is also the first field of
    numpy's array object after the object header (``PyArrayObject_fields.data``,
    part of numpy's C ABI since 1.7 and in 2.x), and CPython's ``id`` is the
    object's address. Both are confirmed here on arrays of every kind the
    package makes or takes (offset views, reversed rows, byte views, empty
    arrays, foreign memory); elsewhere, or if any disagrees, the interface
    is used.
    """
    if sys.implementation.name != "cpython" \
            or ctypes.sizeof(ctypes.c_size_t) != ctypes.sizeof(ctypes.c_void_p):
        return None
    offset = object.__basicsize__  # the object header: refcount and type, more when debugging
    word = ctypes.c_size_t.from_address
    base = np.arange(64, dtype=np.uint32)
    foreign = (ctypes.c_uint32 * 8)()

    class Interface:
        __array_interface__ = {"shape": (8,), "typestr": "<u4",
                               "data": (ctypes.addressof(foreign), False), "version": 3}

    samples = [base, base[5:], base.reshape(8, 8)[::-1, 3:6], base.view(np.uint8)[1:],
               base[:0], np.zeros(0, np.uint32), np.zeros((3, 0), np.uint32),
               np.asarray(Interface()), np.frombuffer(bytes(16), np.uint32)]
    for sample in samples:
        if type(sample) is not _ndarray or word(id(sample) + offset).value != \
                _interface_address(sample):
            return None
    return offset


_DATA_OFFSET = _data_offset()
_word_at = ctypes.c_size_t.from_address
_pointer_at = ctypes.c_void_p.from_address
_c_void_p = ctypes.c_void_p


def address(value: np.ndarray) -> int:
    """The address of an array's first element (of its pixels for a view)."""
    if type(value) is _ndarray and _DATA_OFFSET is not None:
        return _word_at(id(value) + _DATA_OFFSET).value
    return _interface_address(value)  # a subclass may answer for itself, as it always has


def pointer(value: np.ndarray) -> ctypes.c_void_p:
    """A ``c_void_p`` holding the address of an array's first element, for one call."""
    if type(value) is _ndarray and _DATA_OFFSET is not None:
        return _pointer_at(id(value) + _DATA_OFFSET)
    return _c_void_p(_interface_address(value))


def quick_pixels(value: object, writable: bool) -> Optional[ctypes.c_void_p]:
    """A pointer to the pixels of `value` when `pixels` (with `writable`),
    `size_fits` and `count_fits` all accept it as it is; None when any might not.

    Only an exact numpy array of the native uint32 is taken here; the full
    checks see everything else. The pointer is a ``c_void_p`` that lies on
    the array object's own data pointer (its ``.value`` is the address): it
    is for the call being made, while the caller holds the array.
    """
    if type(value) is not _ndarray or (value.dtype is not UINT32 and value.dtype != UINT32):
        return None
    flags = value.flags
    if not flags.aligned or (writable and not flags.writeable):
        return None
    ndim = value.ndim
    if ndim == 1:
        # C-contiguous is the column check for one dimension: one pixel or
        # none, or a column stride of 4 bytes.
        if not flags.c_contiguous or value.size > INT32_MAX:
            return None
    elif ndim == 2:
        height, width = value.shape
        row, column = value.strides
        # (height | width) is above INT32_MAX when either is, both being >= 0.
        if (width > 1 and column != 4) or (height | width) > INT32_MAX \
                or height * width > INT32_MAX or not -INT32_MAX <= row <= INT32_MAX \
                or (height > 1 and (row % 4 or (row if row >= 0 else -row) < 4 * width)):
            return None
    else:
        return None
    if _DATA_OFFSET is None:
        return _c_void_p(_interface_address(value))
    return _pointer_at(id(value) + _DATA_OFFSET)


def quick_apart(shape: Tuple[int, ...], value: np.ndarray, pixels: ctypes.c_void_p,
                other: np.ndarray, other_pixels: ctypes.c_void_p) -> bool:
    """True when `same_or_apart` accepts two arrays of `shape` that `quick_pixels`
    took (with the pointers it gave) without asking numpy: they are empty, or
    the very same pixels, or their bounds (as numpy's ``may_share_memory``
    finds them) do not meet. False leaves it to `same_or_apart`."""
    if value is other or 0 in shape:
        return True
    start, other_start = pixels.value or 0, other_pixels.value or 0
    if start == other_start:
        # The same first pixel: the same pixels when laid out alike; else
        # they overlap, and `same_or_apart` says how.
        return value.strides == other.strides
    # Columns are 4 bytes apart (or there is one), rows any whole step: each
    # array's bytes lie from its first row's start to its last row's end.
    if len(shape) == 1:
        size = 4 * shape[0]
        return start >= other_start + size or other_start >= start + size
    height, width = shape
    size = 4 * width
    reach, other_reach = (height - 1) * value.strides[0], (height - 1) * other.strides[0]
    low, high = (start + reach, start + size) if reach < 0 else (start, start + reach + size)
    other_low, other_high = (other_start + other_reach, other_start + size) \
        if other_reach < 0 else (other_start, other_start + other_reach + size)
    return low >= other_high or other_low >= high


def _overlap(value: np.ndarray, other: np.ndarray) -> bool:
    try:
        return bool(np.shares_memory(value, other, max_work=100000))
    except Exception:  # too hard to tell within the bound: take it as overlapping
        return True


def same_or_apart(name: str, value: np.ndarray, other_name: str, other: np.ndarray) -> None:
    """`value` is the very array `other` (same memory, same layout) or shares none of it."""
    if value.size == 0 or other.size == 0:
        return
    if address(value) == address(other) and value.strides == other.strides \
            and value.shape == other.shape:
        return
    if np.may_share_memory(value, other) and _overlap(value, other):
        raise ValueError(f"{name} overlaps {other_name} without being the same pixels: "
                         f"a destination may be its source, or lie apart from it")


def count_fits(name: str, value: np.ndarray) -> int:
    """The pixel count of `value` as a 32-bit count."""
    if value.size > INT32_MAX:
        raise ValueError(f"{name} has {value.size} pixels, more than one call takes "
                         f"({INT32_MAX})")
    return int(value.size)


def size_fits(name: str, value: np.ndarray) -> None:
    for axis, length in zip(("rows", "columns"), value.shape):
        if length > INT32_MAX:
            raise ValueError(f"{name} has {length} {axis}, more than {INT32_MAX}")
    if value.ndim == 2 and abs(value.strides[0]) > INT32_MAX:
        raise ValueError(f"{name} has a row stride of {value.strides[0]} bytes, more than "
                         f"{INT32_MAX}")


def choice(name: str, value: object, options: Tuple[str, ...]) -> str:
    if not isinstance(value, str) or value not in options:
        raise ValueError(f"{name} = {value!r} is not one of {', '.join(options)}")
    return value
