# SPDX-License-Identifier: MIT
"""Random calls on random views of one random arena: every argument is a
view with guard pixels around it and between its rows, and the arguments of
a call often share memory. Whatever a call changes lies inside the arrays it
writes to; a call refused with TypeError or ValueError changes nothing; no
call crashes (the sanitizer build turns any stray read into a failure).

Each family makes a few hundred calls from a seed of its own, so a failure
names the family and the call's number and arguments.
"""

import functools

import numpy as np
import pytest

import gfx

from conftest import pixels

N = 2048       # pixels in the arena
GUARD = 16     # pixels at either end of the arena that no view reaches
CALLS = 200    # calls a family


class View:
    """How a view is cut from an arena of uint32: applied to the arena for
    the call, and to a marker array to find the pixels the view covers."""

    def __init__(self, start, rows, cols, step, flip=False, flat=False, as_type=None):
        self.start, self.rows, self.cols, self.step = start, rows, cols, step
        self.flip, self.flat, self.as_type = flip, flat, as_type

    def span(self):
        return self.cols if self.flat else self.rows * self.step

    def __call__(self, arena):
        part = arena[self.start:self.start + self.span()]
        if self.flat:
            view = part
        else:
            view = part.reshape(self.rows, self.step)[:, :self.cols]
            if self.flip:
                view = view[::-1]
        return view if self.as_type is None else view.view(self.as_type)

    def __repr__(self):
        return (f"View(start={self.start}, rows={self.rows}, cols={self.cols}, "
                f"step={self.step}, flip={self.flip}, flat={self.flat})")


def place(rng, span, near=None):
    """A start for `span` pixels: near `near` (so that views overlap) or anywhere."""
    low, high = GUARD, N - GUARD - span
    if near is not None and rng.random() < 0.5:
        low, high = max(low, near - span), min(high, near + 8)
    return int(rng.integers(low, max(high, low) + 1))


def view_of(rng, rows, cols, flat=False, contiguous=None, near=None, flip=None):
    """A random View of rows x cols pixels (or cols for a flat one)."""
    if contiguous is None:
        contiguous = rng.random() < 0.4
    step = cols if contiguous else cols + int(rng.integers(0, 5))
    step = max(step, 1)
    flip = (not contiguous and rng.random() < 0.2) if flip is None else flip
    shape = View(0, rows, cols, step, flip, flat)
    return View(place(rng, shape.span(), near), rows, cols, step, flip, flat)


def like(rng, view, near=True, contiguous=None):
    """Another view of the same shape: often overlapping `view`, sometimes `view` itself."""
    if rng.random() < 0.15:
        return view
    return view_of(rng, view.rows, view.cols, view.flat, contiguous,
                   view.start if near else None)


def shape(rng, flat_too=True):
    rows = int(rng.choice([0, 1, 2, 3, 5, 8]))
    cols = int(rng.choice([0, 1, 2, 3, 4, 5, 7, 9]))
    return rows, cols, bool(flat_too and rng.random() < 0.2)


def coordinate(rng, length):
    """Mostly on the array (0 to length - 1), sometimes a little off it."""
    if length > 0 and rng.random() < 0.85:
        return int(rng.integers(0, length))
    return int(rng.integers(-3, length + 4))


def ordered(rng, length):
    a, b = coordinate(rng, length), coordinate(rng, length)
    return (a, b) if rng.random() < 0.1 else (min(a, b), max(a, b))


# ---- the families: each makes (call on the arena, the views it writes) ----------


def _value_ops(rng, name):
    rows, cols, flat = shape(rng)
    dst = view_of(rng, rows, cols, flat)
    src = like(rng, dst) if rng.random() < 0.7 else None
    colour = int(rng.integers(2**32))

    def call(arena):
        given = {} if src is None else {"src": src(arena)}
        if name == "adds_value":
            gfx.adds_value(dst(arena), colour, 0x80808080, **given)
        else:
            getattr(gfx, name)(dst(arena), colour, **given)
    return call, [dst]


def _fill(rng, _):
    rows, cols, flat = shape(rng)
    dst = view_of(rng, rows, cols, flat)
    return (lambda arena: gfx.fill(dst(arena), 0x5A5A5A5A)), [dst]


def _pset(rng, _):
    rows, cols, flat = shape(rng)
    dst = view_of(rng, rows, cols, flat)
    index = coordinate(rng, cols) if flat else (coordinate(rng, rows), coordinate(rng, cols))
    mode = int(rng.integers(0, 3))
    return (lambda arena: gfx.pset(dst(arena), index, 0xA5A5A5A5, mode)), [dst]


def _two(rng, name):
    rows, cols, flat = shape(rng)
    dst = view_of(rng, rows, cols, flat)
    src = like(rng, dst)
    extra = () if name in ("add", "subtract", "reverse_subtract", "overlay") else (0x80FF4020,)
    return (lambda arena: getattr(gfx, name)(dst(arena), src(arena), *extra)), [dst]


def _blend(rng, _):
    rows, cols, flat = shape(rng)
    dst = view_of(rng, rows, cols, flat)
    a, b = like(rng, dst), like(rng, dst)
    return (lambda arena: gfx.blend(dst(arena), a(arena), b(arena), 0x80808080,
                                    0x40404040)), [dst]


def _monotone(rng, _):
    rows, cols, flat = shape(rng)
    dst = view_of(rng, rows, cols, flat)
    return (lambda arena: gfx.monotone(dst(arena), 100)), [dst]


def _image_ops(rng, name):
    rows, cols, _ = shape(rng, flat_too=False)
    dst = view_of(rng, rows, cols, contiguous=rng.random() < 0.8)
    src = like(rng, dst, contiguous=True)

    def call(arena):
        if name == "blur":
            gfx.blur(dst(arena), src(arena))
        elif name == "slice_noise":
            gfx.slice_noise(dst(arena), max(1, cols // 2))
        else:
            getattr(gfx, name)(dst(arena), 200, src(arena))
    return call, [dst]


def _copy(rng, _):
    rows, cols, flat = shape(rng)
    dst = view_of(rng, rows, cols, flat)
    src = like(rng, dst)
    return (lambda arena: gfx.copy(dst(arena), src(arena))), [dst]


def _lookup(rng, _):
    rows, cols, flat = shape(rng)
    dst = view_of(rng, rows, cols, flat)
    src = like(rng, dst)
    table = View(place(rng, 256, dst.start), 1, 256, 256, flat=True)
    return (lambda arena: gfx.lookup(dst(arena), src(arena), table(arena))), [dst]


def _rgb24(rng, _):
    rows, cols, flat = shape(rng)
    src = view_of(rng, rows, cols, flat)
    count = (rows if not flat else 1) * cols
    words = (count * 3 + 3) // 4
    out_start = place(rng, words, src.start)
    out_shape = ((cols,) if flat else (rows, cols)) + (3,)

    def out(arena):
        block = arena[out_start:out_start + words].view(np.uint8)[:count * 3]
        return block.reshape(out_shape)
    return (lambda arena: gfx.rgb24(src(arena), out(arena))), [out]


def _displace(rng, _):
    rows, cols, _ = shape(rng, flat_too=False)
    dst = view_of(rng, rows, cols)
    base_words = int(rng.integers(1, 40))
    base = View(place(rng, base_words, dst.start), 1, base_words, base_words, flat=True,
                as_type=np.uint8 if rng.random() < 0.5 else None)
    offsets = View(place(rng, rows * cols, dst.start), rows, cols, cols, as_type=np.int32)
    valid = rng.random() < 0.9

    def prepare(arena):
        """Offsets the check accepts (mostly), written before the call."""
        if valid:
            offsets(arena)[...] = rng.integers(0, base(arena).nbytes - 3, size=(rows, cols))

    def expected(arena):
        """The pixels in order, row 0 first, each word read as the ones before left
        it, from the offsets as they were at the call."""
        out, words, at = dst(arena), base(arena).view(np.uint8), offsets(arena).copy()
        for r in range(rows):
            for c in range(cols):
                out[r, c] = int.from_bytes(words[at[r, c]:at[r, c] + 4].tobytes(), "little")
    return (lambda arena: gfx.displace(dst(arena), base(arena), offsets(arena))), [dst], \
        prepare, expected


@functools.lru_cache(maxsize=None)
def strip_font():
    """Glyphs of 3, 4, 2 and 0 columns, 4 rows high."""
    strip = np.zeros((4, 9), bool)
    strip[:, ::2] = True
    strip[0] = True
    return gfx.Font.from_strip(strip, [(0, 3), (3, 4), (7, 2), (9, 0)], "ABC ", spacing=1)


def _surface(rng, name):
    font = strip_font()
    rows, cols, _ = shape(rng, flat_too=False)
    dst = view_of(rng, rows, cols, flip=rng.random() < 0.05)
    clip = bool(rng.random() < 0.5)
    (x, x1), (y, y1) = ordered(rng, cols), ordered(rng, rows)
    if name in ("line", "aa_line", "blend_line") and rng.random() < 0.5:
        x, x1, y, y1 = x1, x, y1, y  # both directions
    mask = rng.random((int(rng.integers(0, 5)), int(rng.integers(0, 6)))) < 0.6
    text = "".join(rng.choice(list("ABC D\xe9"), size=int(rng.integers(0, 6))))
    mode = int(rng.integers(0, 4))

    def call(arena):
        surface = gfx.Surface(dst(arena), 0x3C3C3C3C, mode if name == "fill_rect" else mode % 3,
                              0x80808080, 100)
        if name == "fill_rect":
            surface.fill_rect(x, y, x1, y1)
        elif name == "hline":
            surface.hline(x, x1, y)
        elif name == "vline":
            surface.vline(x, y, y1)
        elif name in ("line", "aa_line", "blend_line"):
            getattr(surface, name)(x, y, x1, y1)
        elif name == "mask":
            surface.mask(mask, x, y, "add", clip=clip)
        elif name == "glyph":
            surface.glyph(font, int(rng.integers(0, 4)), x, y, clip=clip)
        else:
            surface.text(font, text, x, y, "sub", clip=clip)
    return call, [dst]


FAMILIES = {
    **{name: _value_ops for name in ("add_value", "adds_value", "sub_value")},
    "fill": _fill, "pset": _pset,
    **{name: _two for name in ("add", "subtract", "reverse_subtract", "add_scaled", "scale",
                               "overlay")},
    "blend": _blend, "monotone": _monotone,
    **{name: _image_ops for name in ("blur", "add_noise", "sub_noise", "slice_noise")},
    "copy": _copy, "lookup": _lookup, "rgb24": _rgb24, "displace": _displace,
    **{name: _surface for name in ("fill_rect", "hline", "vline", "line", "aa_line", "blend_line",
                                   "mask", "glyph", "text")},
}


def covered(views):
    """True at every arena pixel one of `views` covers."""
    marker = np.zeros(N, np.uint32)
    for view in views:
        target = view(marker)
        if target.dtype == np.uint8:
            target[...] = 1
        else:
            target.view(np.uint32)[...] = 1
    return marker != 0


@pytest.mark.parametrize("family", list(FAMILIES))
def test_calls_write_only_inside_the_arrays_they_write(family):
    rng = np.random.default_rng(list(FAMILIES).index(family) + 7001)
    refused = 0
    for number in range(CALLS):
        made = FAMILIES[family](rng, family)
        call, writes = made[:2]
        prepare, expected = (made[2:] + (None, None))[:2]
        arena = pixels(rng, N)
        if prepare:
            prepare(arena)
        before = arena.copy()
        mmx, sse = bool(rng.random() < 0.5), bool(rng.random() < 0.5)
        where = f"call {number}: {family} writing {writes}"
        try:
            with gfx.paths(mmx=mmx, sse=sse):
                call(arena)
        except (TypeError, ValueError) as error:
            refused += 1
            assert (arena == before).all(), f"{where}: refused ({error}) after writing"
            continue
        changed = arena != before
        stray = np.flatnonzero(changed & ~covered(writes))
        assert stray.size == 0, f"{where}: pixels {stray[:8]} outside them changed"
        if expected:
            model = before.copy()
            expected(model)
            np.testing.assert_array_equal(arena, model, err_msg=where)
    # Most calls are accepted, so the property is about calls that ran.
    assert refused < CALLS * 0.8, f"{refused} of {CALLS} calls refused"
