# SPDX-License-Identifier: MIT
"""Every family of the package against numpy versions of the same result.

Each call works on a view inside a larger random array, and the whole
larger array is compared with what it should hold: the pixels of the view
against the numpy result, every pixel around the view unchanged.
"""

import ctypes
import gc
import os
import subprocess
import sys

import numpy as np
import pytest

import gfx
import gfx._library
from conftest import guarded, pixels

import reference as ref

M = 3  # the border around every view

# How a view is cut from a border-padded array (see `cut`).
LAYOUTS = {
    "1d": lambda o: o[M, M:-M],
    "rows": lambda o: o[M:-M, :],               # C-contiguous rows, borders above and below
    "strided": lambda o: o[M:-M, M:-M],         # rows farther apart than their width
    "reversed": lambda o: o[M:-M, M:-M][::-1],  # a negative row stride
}
# (mmx, sse) switch states by name.
PATHS = {"plain": (False, False), "mmx": (True, False), "sse": (False, True),
         "both": (True, True)}

EDGE_COLOURS = [0x01FF7F80, 0xFF000000, 0x00FFFFFF, 0x80808080]


def cut(rng, layout, height, width):
    """A random padded array and the view `layout` cuts from it, of (height, width)
    pixels, or of width pixels for "1d"."""
    outer = pixels(rng, (height + 2 * M, width + (0 if layout == "rows" else 2 * M)))
    return outer, LAYOUTS[layout](outer)


def expect(outer, layout, result):
    """`outer` as it should be when the view `layout` cuts holds `result`."""
    expected = outer.copy()
    LAYOUTS[layout](expected)[...] = result
    return expected


def partner(rng, view, layout):
    """An array of the view's shape and row stride sharing no memory with it."""
    other = cut(rng, layout, view.shape[0] if view.ndim == 2 else 1, view.shape[-1])[1]
    assert other.shape == view.shape and other.strides == view.strides
    return other


def c_rand_values(seed, count):
    """The first `count` values of the C runtime's rand after srand(seed)."""
    libc = ctypes.CDLL(None)
    libc.srand(ctypes.c_uint(seed))
    return [libc.rand() for _ in range(count)]


def next_rand():
    return ctypes.CDLL(None).rand()


# ---- constant colour ----------------------------------------------------------


@pytest.mark.parametrize("layout", list(LAYOUTS))
@pytest.mark.parametrize("op", ["add", "sub", "adds"])
@pytest.mark.parametrize("separate", [False, True], ids=["in-place", "src"])
@pytest.mark.parametrize("width", [10, 13])
@pytest.mark.parametrize("path", ["plain", "both"])
def test_constant_colour(rng, layout, op, separate, width, path):
    for color, ceiling in [(int(rng.integers(2**32)), int(rng.integers(2**32)))] + \
            [(c, 0x7F80FF00) for c in EDGE_COLOURS]:
        outer, dst = cut(rng, layout, 5, width)
        src = partner(rng, dst, layout) if separate else None
        source = (dst if src is None else src).copy()
        expected = expect(outer, layout, ref.constant(op, source, color, ceiling))
        given = {} if src is None else {"src": src}
        with gfx.paths(*PATHS[path]):
            if op == "adds":
                gfx.adds_value(dst, color, ceiling, **given)
            else:
                getattr(gfx, f"{op}_value")(dst, color, **given)
        np.testing.assert_array_equal(outer, expected, err_msg=f"{color:#x} {ceiling:#x}")


@pytest.mark.parametrize("layout", list(LAYOUTS))
@pytest.mark.parametrize("path", ["plain", "both"])
def test_fill(rng, layout, path):
    outer, view = cut(rng, layout, 4, 11)
    color = int(rng.integers(2**32))
    expected = expect(outer, layout, np.uint32(color))
    with gfx.paths(*PATHS[path]):
        gfx.fill(view, color)
    np.testing.assert_array_equal(outer, expected)


@pytest.mark.parametrize("mmx", [False, True])
@pytest.mark.parametrize("mode", [gfx.FILL, gfx.ADD, gfx.SUB])
def test_pset(rng, mmx, mode):
    outer, view = guarded(rng, (4, 6))
    line, flat = cut(rng, "1d", 1, 6)
    expected, expected_line = outer.copy(), line.copy()
    exp_view, exp_flat = expected[M:-M, M:-M], LAYOUTS["1d"](expected_line)
    for (r, c), color in zip([(0, 0), (3, 5), (1, 4), (2, 2)],
                             [int(rng.integers(2**32))] + EDGE_COLOURS[:3]):
        exp_view[r, c] = ref.pset_mode(view[r, c], color, mode, mmx)
        exp_flat[c] = ref.pset_mode(flat[c], color, mode, mmx)
        with gfx.paths(mmx=mmx):
            gfx.pset(view, (r, c), color, mode)
            gfx.pset(flat, c, color, mode)
    np.testing.assert_array_equal(outer, expected)
    np.testing.assert_array_equal(line, expected_line)


# ---- two buffers --------------------------------------------------------------

# name: (call, the unit its wide path works in: 4 groups of four, 2 pairs only)
TWO_BUFFERS = {
    "add": (lambda d, s, f: gfx.add(d, s), 4),
    "subtract": (lambda d, s, f: gfx.subtract(d, s), 4),
    "reverse_subtract": (lambda d, s, f: gfx.reverse_subtract(d, s), 4),
    "add_scaled": (lambda d, s, f: gfx.add_scaled(d, s, f), 2),
    "scale": (lambda d, s, f: gfx.scale(d, s, f), 2),
}


def two_buffer_result(op, before, src, factor, mmx):
    full = ref.buffers(op, before, src, factor)
    if TWO_BUFFERS[op][1] == 2:          # pairs, wide only
        return ref.limit_to(full, before, 2) if mmx else before
    if mmx:                              # groups of four, all four bytes
        return ref.limit_to(full, before, 4)
    return ref.per_byte(ref.as_bytes(full), before, 3)  # every pixel, byte 3 kept


@pytest.mark.parametrize("layout", list(LAYOUTS))
@pytest.mark.parametrize("op", list(TWO_BUFFERS))
@pytest.mark.parametrize("mmx", [False, True], ids=["plain", "wide"])
@pytest.mark.parametrize("width", [8, 11])
@pytest.mark.parametrize("same", [False, True], ids=["apart", "dst-is-src"])
def test_two_buffers(rng, layout, op, mmx, width, same):
    for factor in [int(rng.integers(2**32)), 0xFF80_01FF, 0x00FF_FF00]:
        outer, dst = cut(rng, layout, 3, width)
        src = dst if same else pixels(rng, dst.shape)
        if not same:
            src.flat[::5] = 0xFFFFFFFF  # saturates every byte
        before = dst.copy()
        expected = expect(outer, layout,
                          two_buffer_result(op, before, before if same else src, factor, mmx))
        with gfx.paths(mmx=mmx, sse=mmx):
            TWO_BUFFERS[op][0](dst, src, factor)
        np.testing.assert_array_equal(outer, expected, err_msg=f"factor {factor:#x}")


@pytest.mark.parametrize("layout", list(LAYOUTS))
@pytest.mark.parametrize("path", ["plain", "both"])
def test_overlay(rng, layout, path):
    outer, dst = cut(rng, layout, 4, 9)
    src = pixels(rng, dst.shape)
    keys = rng.random(dst.shape) < 0.4
    src[keys] = 0
    src.flat[1::7] = 0xFF000000  # only byte 3 set: still copied
    expected = expect(outer, layout, np.where(src != 0, src, dst))
    with gfx.paths(*PATHS[path]):
        gfx.overlay(dst, src)
    np.testing.assert_array_equal(outer, expected)


@pytest.mark.parametrize("layout", list(LAYOUTS))
@pytest.mark.parametrize("path", list(PATHS))
@pytest.mark.parametrize("width", [8, 11])
def test_blend(rng, layout, path, width):
    mmx, sse = PATHS[path]
    for wa, wb in [(int(rng.integers(2**32)), int(rng.integers(2**32))),
                   (0x80808080, 0x80808080), (0xFFFFFFFF, 0xFF00FF01)]:
        outer, dst = cut(rng, layout, 3, width)
        a, b = pixels(rng, dst.shape), pixels(rng, dst.shape)
        before = dst.copy()
        full = ref.blend(a, b, wa, wb)
        result = ref.limit_to(full, before, 4) if sse else \
            ref.limit_to(full, before, 2) if mmx else before
        expected = expect(outer, layout, result)
        with gfx.paths(mmx=mmx, sse=sse):
            gfx.blend(dst, a, b, wa, wb)
        np.testing.assert_array_equal(outer, expected, err_msg=f"{wa:#x} {wb:#x}")


@pytest.mark.parametrize("path", ["mmx", "sse"])
@pytest.mark.parametrize("which", ["a", "b", "both"])
def test_blend_sources_may_be_dst(rng, path, which):
    d = pixels(rng, (3, 8))
    other = pixels(rng, (3, 8))
    a, b = (d if which != "b" else other), (d if which != "a" else other)
    expected = ref.blend(a, b, 0x40C0FF10, 0xC0400020)
    with gfx.paths(*PATHS[path]):
        gfx.blend(d, a, b, 0x40C0FF10, 0xC0400020)
    np.testing.assert_array_equal(d, expected)


# name: (call on dst and two sources, numpy result of (dst, a, b), the unit reached)
LARGE = {
    "blend": (lambda d, a, b: gfx.blend(d, a, b, 0x80C0FF01, 0x807F0102),
              lambda d, a, b: ref.blend(a, b, 0x80C0FF01, 0x807F0102), 4),
    "add": (lambda d, a, b: gfx.add(d, a), lambda d, a, b: ref.buffers("add", d, a), 4),
    "scale": (lambda d, a, b: gfx.scale(d, a, 0x01FF8040),
              lambda d, a, b: ref.buffers("scale", d, a, 0x01FF8040), 2),
    "copy": (lambda d, a, b: gfx.copy(d, a), lambda d, a, b: a, 1),
    "monotone": (lambda d, a, b: gfx.monotone(d, 77),
                 lambda d, a, b: ref.monotone(d, 77, "sse"), 2),
}


@pytest.mark.parametrize("name", list(LARGE))
@pytest.mark.parametrize("start", [0, 1, 3])
def test_large_spans(rng, name, start):
    """Spans past 1 MiB, from addresses of every alignment, on the SSE paths."""
    count = (1 << 18) + 7
    outer = pixels(rng, count + 8)
    dst = outer[start:start + count]
    a, b = pixels(rng, count + 1)[1:], pixels(rng, count)
    call, result, unit = LARGE[name]
    before = dst.copy()
    expected = outer.copy()
    expected[start:start + count] = ref.limit_to(result(before, a, b), before, unit)
    with gfx.wide():
        call(dst, a, b)
    np.testing.assert_array_equal(outer, expected)


# ---- filters ------------------------------------------------------------------


@pytest.mark.parametrize("layout", list(LAYOUTS))
@pytest.mark.parametrize("path", ["plain", "mmx", "sse"])
@pytest.mark.parametrize("level", [0, 100, 255, 300, 2**32 - 1])
def test_monotone(rng, layout, path, level):
    outer, view = cut(rng, layout, 3, 9)
    view.flat[:4] = [0xFFFFFFFF, 0, 0x80306090, 0x01030303]
    before = view.copy()
    full = ref.monotone(before, level, path)
    result = full if path == "plain" else ref.limit_to(full, before, 2)
    expected = expect(outer, layout, result)
    with gfx.paths(*PATHS[path]):
        gfx.monotone(view, level)
    np.testing.assert_array_equal(outer, expected)


@pytest.mark.parametrize("mmx", [False, True])
@pytest.mark.parametrize("in_place", [False, True], ids=["apart", "in-place"])
@pytest.mark.parametrize("shape", [(2, 5), (3, 1), (6, 7), (5, 16)])
def test_blur(rng, mmx, in_place, shape):
    outer = pixels(rng, (shape[0] + 2 * M, shape[1]))
    dst = outer[M:-M]  # C-contiguous, borders above and below
    src = dst if in_place else pixels(rng, shape)
    before = dst.copy()
    result = ref.blur_in_place(before, mmx) if in_place else ref.blur(before, src, mmx)
    expected = outer.copy()
    expected[M:-M] = result
    with gfx.paths(mmx=mmx):
        gfx.blur(dst, src)
    np.testing.assert_array_equal(outer, expected)


@pytest.mark.parametrize("subtract", [False, True], ids=["add", "sub"])
@pytest.mark.parametrize("amplitude", [1, 128, 255, 256, 300, -1])
@pytest.mark.parametrize("separate", [False, True], ids=["in-place", "src"])
@pytest.mark.parametrize("width", [6, 7])
def test_noise(rng, subtract, amplitude, separate, width):
    shape, seed = (9, width), 1000 + amplitude
    outer = pixels(rng, (shape[0] + 2 * M, width))
    dst = outer[M:-M]
    src = pixels(rng, shape) if separate else None
    source = (dst if src is None else src).copy()
    source.flat[::3] = 0x80FAFA05  # saturates one way or the other
    (dst if src is None else src)[...] = source
    function = gfx.sub_noise if subtract else gfx.add_noise
    values = c_rand_values(seed, shape[0] + 1)

    expected = outer.copy()  # MMX switch clear: nothing written, nothing drawn
    gfx.seed(seed)
    function(dst, amplitude, src)
    np.testing.assert_array_equal(outer, expected)
    assert next_rand() == values[0]

    expected[M:-M] = ref.noise(source, amplitude, values, subtract)
    gfx.seed(seed)
    with gfx.paths(mmx=True):
        function(dst, amplitude, src)
    np.testing.assert_array_equal(outer, expected)
    assert next_rand() == values[shape[0]]  # one value a row


def test_noise_amplitude_zero_draws_nothing(rng):
    outer = pixels(rng, (8, 6))
    expected = outer.copy()
    values = c_rand_values(5, 1)
    gfx.seed(5)
    with gfx.paths(mmx=True):
        gfx.add_noise(outer[2:6], 0)
    np.testing.assert_array_equal(outer, expected)
    assert next_rand() == values[0]


@pytest.mark.parametrize("amplitude", [1, 3, 8])
def test_slice_noise(rng, amplitude):
    shape = (12, 8)
    outer = pixels(rng, (shape[0] + 2 * M, 8))
    view = outer[M:-M]
    values = c_rand_values(77 + amplitude, shape[0] + 1)
    expected = outer.copy()
    expected[M:-M] = ref.slice_noise(view.copy(), amplitude, values)
    gfx.seed(77 + amplitude)
    with gfx.paths(mmx=True, sse=True):
        gfx.slice_noise(view, amplitude)
    np.testing.assert_array_equal(outer, expected)
    assert next_rand() == values[shape[0]]


# ---- copies and conversions ---------------------------------------------------


@pytest.mark.parametrize("dst_layout, src_layout",
                         [("1d", "1d")] + [(d, s) for d in list(LAYOUTS)[1:]
                                           for s in list(LAYOUTS)[1:]])
@pytest.mark.parametrize("sse", [False, True])
def test_copy(rng, dst_layout, src_layout, sse):
    outer, dst = cut(rng, dst_layout, 4, 9)
    src_outer, src = cut(rng, src_layout, 4, 9)
    expected = expect(outer, dst_layout, src.copy())
    src_before = src_outer.copy()
    with gfx.paths(sse=sse, mmx=sse):
        gfx.copy(dst, src)
    np.testing.assert_array_equal(outer, expected)
    np.testing.assert_array_equal(src_outer, src_before)


@pytest.mark.parametrize("shift", [1, -1, 5, -5])
@pytest.mark.parametrize("sse", [False, True])
def test_copy_overlapping_run(rng, shift, sse):
    a = pixels(rng, 40)
    n = 40 - abs(shift)
    dst, src = (a[shift:], a[:n]) if shift > 0 else (a[:n], a[-shift:])
    expected = a.copy()
    (expected[shift:] if shift > 0 else expected[:n])[...] = src.copy()
    with gfx.paths(sse=sse):
        gfx.copy(dst, src)
    np.testing.assert_array_equal(a, expected)


# (dst rows, dst columns, src rows, src columns) of one 6 x 9 array
OVERLAPS = {
    "run-down": (slice(1, 6), slice(None), slice(0, 5), slice(None)),
    "run-up": (slice(0, 5), slice(None), slice(1, 6), slice(None)),
    "rows-down": (slice(1, 6), slice(1, 8), slice(0, 5), slice(1, 8)),
    "rows-up": (slice(0, 5), slice(1, 8), slice(1, 6), slice(1, 8)),
    "right": (slice(0, 6), slice(1, 9), slice(0, 6), slice(0, 8)),
    "left": (slice(0, 6), slice(0, 8), slice(0, 6), slice(1, 9)),
    "reversed": (slice(5, 0, -1), slice(1, 8), slice(0, 5), slice(1, 8)),
}


@pytest.mark.parametrize("case", list(OVERLAPS))
def test_copy_overlapping_rows(rng, case):
    """Contiguous arrays copy as one run through a buffer; others row by row from row 0."""
    a = pixels(rng, (6, 9))
    dr, dc, sr, sc = OVERLAPS[case]
    dst, src = a[dr, dc], a[sr, sc]
    expected = a.copy()
    if dst.flags.c_contiguous and src.flags.c_contiguous:
        expected[dr, dc] = a[sr, sc].copy()
    else:
        for r in range(dst.shape[0]):
            expected[dr, dc][r] = expected[sr, sc][r].copy()
    gfx.copy(dst, src)
    np.testing.assert_array_equal(a, expected)


@pytest.mark.parametrize("layout", list(LAYOUTS))
@pytest.mark.parametrize("in_place", [False, True], ids=["apart", "in-place"])
def test_lookup(rng, layout, in_place):
    outer, dst = cut(rng, layout, 4, 9)
    src = dst if in_place else pixels(rng, dst.shape)
    table = pixels(rng, 256)
    expected = expect(outer, layout, table[src & 255])
    gfx.lookup(dst, src, table)
    np.testing.assert_array_equal(outer, expected)


@pytest.mark.parametrize("shift", [1, -1, 9, -9])
def test_lookup_overlapping(rng, shift):
    """Pixels are looked up in order, each read seeing the writes before it."""
    a = pixels(rng, 54)
    table = pixels(rng, 256)
    n = a.size - abs(shift)
    d0, s0 = (shift, 0) if shift > 0 else (0, -shift)
    expected = a.copy()
    for i in range(n):
        expected[d0 + i] = table[expected[s0 + i] & 255]
    gfx.lookup(a[d0:d0 + n], a[s0:s0 + n], table)
    np.testing.assert_array_equal(a, expected)


def test_displace_reading_its_own_output(rng):
    a = pixels(rng, (5, 6))
    offsets = rng.integers(0, a.nbytes - 3, size=a.shape).astype(np.int32)
    expected = a.copy()
    for r in range(5):
        for c in range(6):
            expected[r, c] = ref.words_at(expected, offsets[r:r + 1, c])[0]
    gfx.displace(a, a, offsets)
    np.testing.assert_array_equal(a, expected)


def test_displace_reads_the_offsets_it_checked():
    """offsets[0, 1] is dst[0, 0]: the word the first pixel gets (40) would be
    read as the second pixel's offset, 40 bytes into a base of 16. The
    offsets checked are the ones read: both pixels get the word at byte 0."""
    buf = np.zeros(32, np.uint32)
    dst = buf[1:3].reshape(1, 2)
    offsets = buf[0:2].view(np.int32).reshape(1, 2)
    base = buf[8:12]
    base[0] = 40
    buf[18] = 0xDEADBEEF  # at byte 40 of base, past its end
    gfx.displace(dst, base, offsets)
    assert buf[1:3].tolist() == [40, 40]
    assert buf[0] == 0 and buf[18] == 0xDEADBEEF


@pytest.mark.parametrize("layout", ["rows", "strided", "reversed"])
def test_displace(rng, layout):
    outer, dst = cut(rng, layout, 5, 7)
    base = rng.integers(0, 256, size=203, dtype=np.uint8)
    offsets = rng.integers(0, base.nbytes - 3, size=dst.shape).astype(np.int32)
    offsets.flat[:3] = [0, base.nbytes - 4, 1]
    expected = expect(outer, layout, ref.words_at(base, offsets))
    gfx.displace(dst, base, offsets)
    np.testing.assert_array_equal(outer, expected)


@pytest.mark.parametrize("layout", list(LAYOUTS))
@pytest.mark.parametrize("width", [4, 8, 5, 7, 3, 1])
def test_rgb24(rng, layout, width):
    src = cut(rng, layout, 3, width)[1]
    src |= np.uint32(0x01000000)  # byte 3 set everywhere: the OR shows
    rows = ref.rows_of(src)
    expected = np.stack([ref.rgb24_row(r) for r in rows]).reshape(src.shape + (3,))
    np.testing.assert_array_equal(gfx.rgb24(src), expected)
    out = np.full(src.shape + (3,), 0xAA, np.uint8)
    assert gfx.rgb24(src, out) is out
    np.testing.assert_array_equal(out, expected)


def test_decode_rgb(rng):
    values = [int(v) for v in pixels(rng, 64)] + [0, 0xFFFFFFFF, 0xAABBCCDD, 0xFF000000]
    assert [gfx.decode_rgb(v) for v in values] == [ref.decode_rgb(v) for v in values]


# ---- surface ------------------------------------------------------------------

H, W = 9, 12


def bottom_row(y):
    return H - 1 - y


@pytest.mark.parametrize("mode", [gfx.FILL, gfx.ADD, gfx.SUB, gfx.ADDS])
@pytest.mark.parametrize("path", ["plain", "both"])
def test_fill_rect(rng, mode, path):
    outer, view = guarded(rng, (H, W))
    for rect, color, ceiling in [((2, 1, 7, 4), int(rng.integers(2**32)), 0x40FF8000),
                                 ((0, 0, W - 1, H - 1), 0x10203040, int(rng.integers(2**32))),
                                 ((5, 8, 5, 8), 0xFFFFFFFF, 0x00000000)]:
        left, top, right, bottom = rect
        expected = outer.copy()
        ev = expected[M:-M, M:-M]
        rows = slice(bottom_row(bottom), bottom_row(top) + 1)
        block = ev[rows, left:right + 1]
        op = {gfx.ADD: "add", gfx.SUB: "sub", gfx.ADDS: "adds"}.get(mode)
        block[...] = color if op is None else ref.constant(op, block.copy(), color, ceiling)
        with gfx.paths(*PATHS[path]):
            gfx.Surface(view, color, mode, ceiling).fill_rect(*rect)
        np.testing.assert_array_equal(outer, expected, err_msg=str(rect))


@pytest.mark.parametrize("mode", [gfx.FILL, gfx.ADD, gfx.SUB])
@pytest.mark.parametrize("mmx", [False, True])
def test_axis_lines(rng, mode, mmx):
    outer, view = guarded(rng, (H, W))
    color = 0x7F01FF80 if mode else int(rng.integers(2**32))
    surface = gfx.Surface(view, color, mode)
    expected = outer.copy()
    ev = expected[M:-M, M:-M]
    op = {gfx.ADD: "add", gfx.SUB: "sub"}.get(mode)

    row = ev[bottom_row(2), 3:10]     # horizontal: every path all four bytes
    row[...] = color if op is None else ref.constant(op, row.copy(), color)
    col = ev[bottom_row(7):bottom_row(1) + 1, 4]  # vertical: as single pixels
    col[...] = [ref.pset_mode(p, color, mode, mmx) for p in col.copy()]
    with gfx.paths(mmx=mmx):
        surface.hline(3, 9, 2)
        surface.vline(4, 1, 7)
    np.testing.assert_array_equal(outer, expected)


LINES = [(0, 0, 4, 1), (4, 1, 0, 0), (1, 7, 10, 2), (10, 2, 1, 7), (3, 0, 5, 8), (5, 8, 3, 0),
         (2, 5, 9, 5), (6, 1, 6, 8), (0, 0, 8, 8), (11, 8, 0, 0), (7, 3, 7, 3)]


@pytest.mark.parametrize("x0, y0, x1, y1", LINES)
def test_line(rng, x0, y0, x1, y1):
    outer, view = guarded(rng, (H, W))
    color = int(rng.integers(2**32))
    expected = outer.copy()
    for x, y in ref.walk(x0, y0, x1, y1):
        expected[M + y, M + x] = color   # rows count directly
    gfx.Surface(view, color).line(x0, y0, x1, y1)
    np.testing.assert_array_equal(outer, expected)


# long segments, where the fixed-point step's rounding adds up
@pytest.mark.parametrize("x0, y0, x1, y1", [(0, 59, 899, 0), (899, 3, 0, 50), (1, 1, 898, 58),
                                            (40, 0, 7, 59), (5, 0, 40, 59), (0, 0, 59, 59)])
@pytest.mark.parametrize("color", [0x00FFFFFF, 0xFF3C80C3])
def test_aa_line(rng, x0, y0, x1, y1, color):
    outer, view = guarded(rng, (60, 900))
    expected = outer.copy()
    for x, y, value in ref.aa_plots(x0, y0, x1, y1, color):
        expected[M + y, M + x] = value
    gfx.Surface(view, color).aa_line(x0, y0, x1, y1)
    np.testing.assert_array_equal(outer, expected)


@pytest.mark.parametrize("x0, y0, x1, y1", LINES)
@pytest.mark.parametrize("alpha", [0, 128, 255, 37])
def test_blend_line(rng, x0, y0, x1, y1, alpha):
    outer, view = guarded(rng, (H, W))
    view.flat[::4] = 0xFF00FF00  # extreme bytes
    color = 0x10FF2000 if alpha == 37 else int(rng.integers(2**32))
    expected = outer.copy()
    for x, y in ref.walk_from_low(x0, y0, x1, y1):
        expected[M + y, M + x] = ref.blend_mix(expected[M + y, M + x], color, alpha)
    gfx.Surface(view, color, alpha=alpha).blend_line(x0, y0, x1, y1)
    np.testing.assert_array_equal(outer, expected)


@pytest.mark.parametrize("kind", ["line", "aa_line", "blend_line"])
def test_lines_every_pair_of_end_points(rng, kind):
    """Every segment between two pixels of a small surface, in both directions."""
    h, w = 5, 6
    outer, view = guarded(rng, (h, w))
    color = int(rng.integers(2**32))
    surface = gfx.Surface(view, color, alpha=90)
    ends = [(x, y) for y in range(h) for x in range(w)]
    for (x0, y0) in ends:
        for (x1, y1) in ends:
            expected = outer.copy()
            ev = expected[M:-M, M:-M]
            if kind == "line":
                plots = [(x, y, color) for x, y in ref.walk(x0, y0, x1, y1)]
            elif kind == "aa_line":
                plots = ref.aa_plots(x0, y0, x1, y1, color)
            else:
                plots = [(x, y, None) for x, y in ref.walk_from_low(x0, y0, x1, y1)]
            for x, y, value in plots:
                ev[y, x] = ref.blend_mix(ev[y, x], color, 90) if value is None else value
            getattr(surface, kind)(x0, y0, x1, y1)
            np.testing.assert_array_equal(outer, expected, err_msg=f"{(x0, y0, x1, y1)}")


# Views without pixels, each in a larger array: (rows, columns, row stride).
EMPTY_VIEWS = {
    "no columns, strided": lambda o: o[1:9:2, :0],     # (4, 0), rows 16 bytes apart
    "no columns": lambda o: o[:, :0],
    "no rows": lambda o: o[3:3],
    "neither": lambda o: o[2:2, 1:1],
}


@pytest.mark.parametrize("view", list(EMPTY_VIEWS))
@pytest.mark.parametrize("clip", [True, False])
def test_an_empty_surface_draws_nothing(rng, view, clip):
    """The library clips to the rows of memory it is given: an empty view
    has none, whatever its row stride says."""
    outer = pixels(rng, (10, 2))
    kept = outer.copy()
    surface = gfx.Surface(EMPTY_VIEWS[view](outer))
    font = gfx.Font.from_strip(np.ones((4, 3), bool), [(0, 3), (0, 0)], "AB", spacing=1)
    calls = [lambda: surface.mask(np.ones((4, 4), bool), 0, 3, clip=clip),
             lambda: surface.glyph(font, 0, 0, 3, clip=clip),
             lambda: surface.glyph(font, 1, 0, 3, clip=clip),  # a glyph without columns
             lambda: surface.text(font, "ABBA", 0, 3, clip=clip)]
    for call in calls:
        try:
            call()
        except ValueError:
            assert not clip  # only a placement that leaves the surface is refused
        np.testing.assert_array_equal(outer, kept)


def test_a_surface_keeps_the_layout_it_was_made_with(rng):
    """Reshaping the array it was given changes neither its checks nor what it draws."""
    outer, view = guarded(rng, (4, 8))
    block = np.ascontiguousarray(view)
    surface = gfx.Surface(block, color=0x01020304)
    surface.pixels.shape = (8, 4)
    assert (surface.height, surface.width) == (4, 8)
    with pytest.raises(ValueError, match="bottom = 7"):
        surface.fill_rect(0, 0, 3, 7)
    kept = block.copy()
    surface.fill_rect(0, 0, 7, 0)  # row 0: the last row of memory
    kept[3] = 0x01020304
    np.testing.assert_array_equal(block, kept)


# Calls whose y counts from the last row in memory, and what their docstrings say of it.
BOTTOM_ROW_CALLS = [gfx.Surface.fill_rect, gfx.Surface.hline, gfx.Surface.vline,
                    gfx.Surface.mask, gfx.Surface.glyph, gfx.Surface.text]


def _words(text):
    return " ".join(text.split())


def test_the_row_rule_is_stated_for_both_buffer_orders():
    """y = 0 is the last row in memory: the bottom of a top-down buffer and the
    top of a bottom-up DIB. Each call says so; none says rows count from the
    bottom as in a bottom-up bitmap, which is the other way round."""
    for call in BOTTOM_ROW_CALLS:
        assert "last row in memory" in _words(call.__doc__), call.__qualname__
    for text in [gfx.Surface.__doc__, gfx.Surface.mask.__doc__]:
        words = _words(text)
        assert "bottom row of a top-down buffer" in words
        assert "top row of a bottom-up DIB" in words
    readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "README.md")
    with open(readme, encoding="utf-8") as f:
        words = _words(f.read())
    assert "the last row in memory" in words and "top of a bottom-up DIB" in words
    for text in [call.__doc__ for call in BOTTOM_ROW_CALLS] + [gfx.Surface.__doc__, words]:
        assert "as in a bottom-up bitmap" not in _words(text)


def test_bottom_rows_and_direct_rows_differ(rng):
    """The same y lands on array row H - 1 - y for rectangles and on row y for lines."""
    view = np.zeros((H, W), np.uint32)
    surface = gfx.Surface(view, 0x11111111)
    surface.hline(0, 3, 1)
    surface.color = 0x22222222
    surface.line(0, 1, 3, 1)
    assert (view[H - 2, :4] == 0x11111111).all() and (view[1, :4] == 0x22222222).all()
    assert np.count_nonzero(view) == 8


# ---- masks, glyphs and text ---------------------------------------------------

EFFECTS = ["put", "add", "sub"]


@pytest.mark.parametrize("effect", EFFECTS)
@pytest.mark.parametrize("clip", [False, True])
@pytest.mark.parametrize("mask_shape", [(4, 5), (7, 13), (3, 33)])  # rows crossing words
def test_mask(rng, effect, clip, mask_shape):
    mh, mw = mask_shape
    sh, sw = 10, 40
    if clip:
        outer = pixels(rng, (sh + 2 * M, sw))
        view = outer[M:-M]
        places = [(-2, 1), (sw - 3, 0), (3, sh + 1), (-4, sh + mh), (2, 6), (sw - 1, -1)]
    else:
        outer, view = guarded(rng, (sh, sw))
        places = [(0, mh - 1), (sw - mw, sh - 1), (4, mh + 1)]
    surface = gfx.Surface(view, int(rng.integers(2**32)))
    mask = rng.random(mask_shape) < 0.5
    mask[0, 0] = mask[-1, -1] = True
    for x, y in places:
        color = int(rng.integers(2**32)) if (x + y) % 2 else 0x80FF0180
        expected = outer.copy()
        target = expected[M:-M] if clip else expected[M:-M, M:-M]
        target[...] = ref.draw_mask(target.copy(), mask, x, y, effect, color)
        surface.mask(mask, x, y, effect, color, clip=clip)
        np.testing.assert_array_equal(outer, expected, err_msg=f"at {x}, {y}")


# (offset, width) of the glyphs of "ABCDEFG" in a strip 37 bits wide; F crosses a
# word boundary inside its rows, G is empty
STRIP_GLYPHS = [(0, 3), (3, 4), (7, 1), (8, 5), (13, 2), (15, 20), (36, 0)]
STRIP_CHARS = "ABCDEFG"


def strip_font(rng, spacing):
    strip = rng.random((5, 37)) < 0.5
    strip[:, 0] = True
    return strip, gfx.Font.from_strip(strip, STRIP_GLYPHS, STRIP_CHARS, spacing)


@pytest.mark.parametrize("effect", EFFECTS)
@pytest.mark.parametrize("spacing", [0, 2, -1])
def test_strip_font(rng, effect, spacing):
    strip, font = strip_font(rng, spacing)
    outer, view = guarded(rng, (8, 80))
    border = outer.copy()
    color = int(rng.integers(2**32))
    surface = gfx.Surface(view, color)

    expected = view.copy()
    for g, (offset, width) in enumerate(STRIP_GLYPHS):
        expected = ref.draw_mask(expected, strip[:, offset:offset + width], 9 * g, 5, effect,
                                 color)
        surface.glyph(font, g, 9 * g, 5, effect)
    np.testing.assert_array_equal(view, expected)

    text, pen, x = "AxBEGDxCFA", 1, 1
    for char in text:
        if char in STRIP_CHARS:
            offset, width = STRIP_GLYPHS[STRIP_CHARS.index(char)]
            expected = ref.draw_mask(expected, strip[:, offset:offset + width], pen, 7, effect,
                                     color)
            pen += width + spacing
    assert surface.text(font, text, x, 7, effect) == pen
    border[M:-M, M:-M] = expected
    np.testing.assert_array_equal(outer, border)


@pytest.mark.parametrize("clip_x", [-3, -30, 35])
def test_strip_text_clipped(rng, clip_x):
    strip, font = strip_font(rng, 1)
    outer = pixels(rng, (6 + 2 * M, 40))
    view = outer[M:-M]
    expected = outer.copy()
    pen, target = clip_x, expected[M:-M]
    for char in "FEDCBA":
        offset, width = STRIP_GLYPHS[STRIP_CHARS.index(char)]
        target[...] = ref.draw_mask(target.copy(), strip[:, offset:offset + width], pen, 3,
                                    "add", 0x00808080)
        pen += width + 1
    gfx.Surface(view).text(font, "FEDCBA", clip_x, 3, "add", 0x00808080, clip=True)
    np.testing.assert_array_equal(outer, expected)


DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"


@pytest.fixture(params=[None, "Hel o,!{}x"], ids=["printable", "some"])
def dejavu(request):
    if not os.path.exists(DEJAVU):
        pytest.skip("DejaVu Sans Mono is not installed")
    try:
        return gfx.Font.load(DEJAVU, 14, request.param)
    except ImportError:
        pytest.skip("gfx_font is not available")


def strip_of(font):
    """The loaded font's glyph strip as a boolean array, read from its record."""
    record = font._record.contents
    bits = record.height * record.stripWidth
    raw = np.frombuffer(ctypes.string_at(record.bits, (bits + 31) // 32 * 4), np.uint8)
    return np.unpackbits(raw, bitorder="little")[:bits].reshape(record.height,
                                                                record.stripWidth).astype(bool)


@pytest.mark.parametrize("effect", EFFECTS)
def test_loaded_font_text_is_its_glyphs(rng, dejavu, effect):
    text = "Hello, gfx! {0123}"
    height, width = dejavu.height + 4, dejavu.measure(text) + 6
    color = 0x80C04020
    drawn = pixels(rng, (height, width))
    one_by_one = drawn.copy()
    background = drawn.copy()
    pen = gfx.Surface(drawn).text(dejavu, text, 3, height - 3, effect, color)
    surface = gfx.Surface(one_by_one)
    expected = background.copy()
    strip = strip_of(dejavu)
    record = dejavu._record.contents
    for g, at in dejavu.layout(text, 3):
        surface.glyph(dejavu, g, at, height - 3, effect, color)
        offset = record.glyphs[g].offset
        expected = ref.draw_mask(expected, strip[:, offset:offset + dejavu.widths[g]], at,
                                 height - 3, effect, color)
    assert pen == 3 + dejavu.measure(text)
    np.testing.assert_array_equal(drawn, one_by_one)
    np.testing.assert_array_equal(drawn, expected)
    assert np.count_nonzero(drawn != background) > 4 * len(dejavu.layout(text))


# ---- aligned blocks -----------------------------------------------------------


@pytest.mark.parametrize("shape", [0, 1, 7, (3, 5), (4, 4), (1, 33), (0, 5)])
def test_zeros(shape):
    a = gfx.zeros(shape)
    address = a.__array_interface__["data"][0]
    assert a.dtype == np.uint32 and a.flags.c_contiguous and a.flags.writeable
    assert a.shape == (shape if isinstance(shape, tuple) else (shape,))
    assert address % 16 == 0 and not a.any()
    a[...] = 0xFFFFFFFF
    view = a.reshape(-1)[1:]
    del a
    gc.collect()
    assert (view == 0xFFFFFFFF).all()  # a view keeps the block alive


# Frees a block through its last array, then asks the library to free it again.
FREED_TWICE = """
import gc, gfx, gfx._library
a = gfx.zeros(%r)
address = a.__array_interface__["data"][0]
del a
gc.collect()
print(gfx._library.gfx().GFXFree(address), flush=True)
"""


def test_zeros_gives_the_block_back_with_its_last_array():
    """Freed by the package, the block is no longer the library's to free: the
    library answers 0, or the checked build stops on the second free."""
    root = os.path.dirname(os.path.dirname(gfx.__file__))
    result = subprocess.run([sys.executable, "-c", FREED_TWICE % (8,)], capture_output=True,
                            text=True, timeout=60, env={**os.environ, "PYTHONPATH": root})
    if result.returncode == 0:
        assert result.stdout.strip() == "0"
    else:
        assert "GFXFree" in result.stderr, result.stderr


# ---- every call on a strided view ----------------------------------------------


def test_strided_calls_touch_only_their_view(rng):
    """Row-per-row calls never write between the rows of a view."""
    outer, view = guarded(rng, (5, 7))
    other_outer, other = guarded(rng, (5, 7))
    table = pixels(rng, 256)
    calls = [
        lambda: gfx.add_value(view, 0x01010101),
        lambda: gfx.fill(view, 0x12345678),
        lambda: gfx.add(view, other),
        lambda: gfx.add_scaled(view, other, 0x80808080),
        lambda: gfx.overlay(view, other),
        lambda: gfx.blend(view, other, view, 0x40404040, 0x80808080),
        lambda: gfx.monotone(view, 50),
        lambda: gfx.copy(view, other),
        lambda: gfx.lookup(view, other, table),
        lambda: gfx.Surface(view).fill_rect(0, 0, 6, 4),
    ]
    border = np.ones(outer.shape, bool)
    border[M:-M, M:-M] = False
    for mmx, sse in PATHS.values():
        for call in calls:
            before = outer[border].copy()
            with gfx.paths(mmx=mmx, sse=sse):
                call()
            np.testing.assert_array_equal(outer[border], before)
    np.testing.assert_array_equal(other_outer[M:-M, M:-M], other)
