# SPDX-License-Identifier: MIT
"""Argument checks. Each raises TypeError or ValueError naming the argument and its value."""

from __future__ import annotations

import numbers
from typing import Tuple

import numpy as np

INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1


def _shown(value: object) -> str:
    if isinstance(value, np.ndarray):
        return f"array(shape={value.shape}, dtype={value.dtype}, strides={value.strides})"
    return repr(value)


def integer(name: str, value: object, low: int = INT32_MIN, high: int = INT32_MAX) -> int:
    """`value` as an int in [low, high]."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__} {value!r}")
    number = int(value)
    if not low <= number <= high:
        raise ValueError(f"{name} = {number} is outside {low} to {high}")
    return number


def colour(name: str, value: object) -> int:
    """A 32-bit colour value (the pixel read as a little-endian integer)."""
    return integer(name, value, 0, 2**32 - 1)


def flag(name: str, value: object) -> bool:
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
    if value.dtype != np.uint32:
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


def address(value: np.ndarray) -> int:
    return value.__array_interface__["data"][0]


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
