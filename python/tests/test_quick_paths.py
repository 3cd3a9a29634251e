# SPDX-License-Identifier: MIT
"""Each call's quick way against its full checks.

A common call takes a short way when quick yes-or-no checks accept all its
arguments, and otherwise runs its full checks (its ``_checked`` twin), which
raise naming the argument or take the call after all. Here random arguments,
good and bad (wrong types and dtypes, views of every layout, overlapping
arrays, values just outside their ranges, numpy integers, bools), are given
to the call and to its twin on two copies of one arena: both must raise the
same error, or return the same value and leave the same pixels. Each family
must have taken both ways, so neither is left untested.
"""

import ctypes

import numpy as np
import pytest

import gfx
from gfx import _checks, _draw, _pixels

from conftest import pixels

N = 1024       # pixels in the arena
CASES = 400    # random calls a family


class Sub(np.ndarray):
    """A subclass: never taken by the quick checks, always by the full ones."""


def array(rng, near=None, shape=None, two_d=None):
    """A recipe for an array argument: arena -> value. Mostly uint32 views of
    the arena, some of them bad, and now and then not an array at all."""
    if shape is not None and rng.random() < 0.05:
        shape = None  # now and then another shape than the one asked for
    if shape is None:
        rows, cols = int(rng.choice([0, 1, 2, 3, 5])), int(rng.choice([0, 1, 2, 3, 4, 7]))
        flat = (rng.random() < 0.25) if two_d is None else not two_d
    elif len(shape) == 1:
        rows, cols, flat = 1, shape[0], True
    else:
        (rows, cols), flat = shape, False
    step = cols + int(rng.choice([0, 0, 1, 3]))
    span = cols if flat else max(rows * max(step, 1), 1)
    if near is not None and rng.random() < 0.6:
        start = int(np.clip(near + rng.integers(-6, 7), 8, N - span - 8))
    else:
        start = int(rng.integers(8, N - span - 8))
    flip = not flat and rng.random() < 0.15
    kind = rng.choice(["plain"] * 20 + ["readonly", "int32", "swapped", "unaligned", "columns",
                                        "3-D", "sub", "list", "none"])

    def make(arena):
        if flat:
            view = arena[start:start + cols]
        elif step:
            view = arena[start:start + rows * step].reshape(rows, step)[:, :cols]
        else:
            view = arena[start:start].reshape(rows, 0)
        if flip:
            view = view[::-1]
        if kind == "readonly":
            view = view.view()
            view.flags.writeable = False
        elif kind == "int32":
            view = view.view(np.int32)
        elif kind == "swapped":
            view = view.view(view.dtype.newbyteorder())
        elif kind == "unaligned":
            count = view.size
            view = arena.view(np.uint8)[4 * start + 1:4 * start + 1 + 4 * count].view(np.uint32)
            view = view if flat else view.reshape(rows, cols)
        elif kind == "columns":
            view = arena[start:start + 2 * cols:2]
        elif kind == "3-D":
            view = view.reshape(view.shape + (1,))
        elif kind == "sub":
            view = view.view(Sub)
        elif kind == "list":
            return [1, 2, 3]
        elif kind == "none":
            return None
        return view
    make.start, make.shape = start, (cols,) if flat else (rows, cols)
    return make


def value(rng, low=0, high=2**32 - 1):
    """A recipe for an integer argument: mostly in range, sometimes not an int."""
    kind = rng.choice(["int"] * 14 + ["low", "high", "below", "above", "bool", "numpy", "float",
                                     "none", "str"])
    choices = {
        "int": lambda: int(rng.integers(low, high + 1)), "low": lambda: low,
        "high": lambda: high, "below": lambda: low - 1, "above": lambda: high + 1,
        "bool": lambda: bool(rng.random() < 0.5), "numpy": lambda: np.int64(low),
        "float": lambda: 1.5, "none": lambda: None, "str": lambda: "5",
    }
    made = choices[kind]()
    return lambda arena: made


def coordinate(rng, length):
    """A recipe for a coordinate: mostly on the surface, sometimes near or far off it."""
    kind = rng.choice(["on"] * 12 + ["off", "far", "numpy", "bool", "float"])
    made = {
        "on": lambda: int(rng.integers(0, max(length, 1))),
        "off": lambda: int(rng.integers(-3, length + 4)),
        "far": lambda: int(rng.choice([-2**31 - 1, -2**31, 2**31 - 1, 2**31, 40000])),
        "numpy": lambda: np.int32(rng.integers(0, max(length, 1))),
        "bool": lambda: True, "float": lambda: 0.0,
    }[kind]()
    return lambda arena: made


def ordered(rng, length):
    """Two coordinate recipes, in order more often than not."""
    low, high = coordinate(rng, length), coordinate(rng, length)
    if rng.random() < 0.6:
        def sort(arena, which):
            a, b = low(arena), high(arena)
            if type(a) is int and type(b) is int:
                a, b = min(a, b), max(a, b)
            return (a, b)[which]
        return (lambda arena: sort(arena, 0)), (lambda arena: sort(arena, 1))
    return low, high


def fixed(made):
    return lambda arena: made


def outcome(call):
    try:
        return "returned", call()
    except (TypeError, ValueError) as error:
        return "raised", type(error), str(error)


# ---- families: each returns (quick, checked, recipes) -------------------------


def _fill(rng):
    return _pixels.fill, _pixels._fill_checked, [array(rng), value(rng)]


def _pset(rng):
    dst = array(rng)
    rows, cols = (1, dst.shape[0]) if len(dst.shape) == 1 else dst.shape
    if len(dst.shape) == 1 and rng.random() < 0.9:
        index = coordinate(rng, cols)
    else:
        row, column = coordinate(rng, rows), coordinate(rng, cols)
        index = (lambda arena: (row(arena), column(arena))) if rng.random() < 0.9 else \
            (lambda arena: [row(arena), column(arena)])
    return _pixels.pset, _pixels._pset_checked, [dst, index, value(rng), value(rng, 0, 2)]


def _value_op(name):
    def family(rng):
        dst = array(rng)
        src = array(rng, dst.start, dst.shape) if rng.random() < 0.6 else \
            fixed(None) if rng.random() < 0.5 else None
        recipes = [dst, value(rng)] + ([value(rng)] if name == "adds_value" else [])
        if src is None:
            src = dst  # the very array
        recipes.append(src)
        return getattr(_pixels, name), getattr(_pixels, f"_{name}_checked"), recipes
    return family


def _two(name, factor):
    def family(rng):
        dst = array(rng)
        src = dst if rng.random() < 0.15 else array(rng, dst.start, dst.shape)
        recipes = [dst, src] + ([value(rng)] if factor else [])
        return getattr(_pixels, name), getattr(_pixels, f"_{name}_checked"), recipes
    return family


def _blend(rng):
    dst = array(rng)
    a = dst if rng.random() < 0.15 else array(rng, dst.start, dst.shape)
    b = array(rng, dst.start, dst.shape)
    return _pixels.blend, _pixels._blend_checked, [dst, a, b, value(rng), value(rng)]


def _monotone(rng):
    return _pixels.monotone, _pixels._monotone_checked, [array(rng), value(rng)]


def _copy(rng):
    dst = array(rng)
    return _pixels.copy, _pixels._copy_checked, [dst, array(rng, dst.start, dst.shape)]


def _lookup(rng):
    dst = array(rng)
    table = array(rng, dst.start, (256,)) if rng.random() < 0.8 else \
        array(rng, dst.start, (255,))
    return _pixels.lookup, _pixels._lookup_checked, [dst, array(rng, dst.start, dst.shape), table]


def _decode(rng):
    return _pixels.decode_rgb, _pixels._decode_rgb_checked, [value(rng)]


def _surface_init(rng):
    pixels_ = array(rng, two_d=rng.random() < 0.9)
    recipes = [pixels_, value(rng), value(rng, 0, 3), value(rng), value(rng, 0, 255)]

    def quick(*arguments):
        return state(gfx.Surface(*arguments))

    def checked(*arguments):
        surface = gfx.Surface.__new__(gfx.Surface)
        surface._init_checked(*arguments)
        return state(surface)
    return quick, checked, recipes


def state(surface):
    """All a surface keeps but the address of its pixels (which lie in another
    arena for each way): that it is the first pixel's, and what the calls hand on."""
    record = surface._record
    first = None if surface._empty else _checks.address(surface.pixels)
    return (surface._height, surface._width, surface._empty, surface._whole_rows,
            surface._color, surface._mode, surface._size, surface.pixels.shape,
            surface.pixels.strides, record.pixels == first,
            surface._target_pointer.value == record.pixels,
            bytes(memoryview(record))[ctypes.sizeof(ctypes.c_void_p):])


@pytest.fixture(scope="module")
def font():
    """Glyphs of 3, 4, 2 and 0 columns, 4 rows high (as the guard zone test's)."""
    strip = np.zeros((4, 9), bool)
    strip[:, ::2] = True
    strip[0] = True
    return gfx.Font.from_strip(strip, [(0, 3), (3, 4), (7, 2), (9, 0)], "ABC ", spacing=1)


def _surface_method(name):
    def family(rng, font):
        rows, cols = int(rng.integers(0, 9)), int(rng.integers(0, 9))
        target = array(rng, shape=(rows, cols), two_d=True)
        mode = int(rng.integers(0, 4))
        color = int(rng.integers(2**32))
        c = lambda length: coordinate(rng, length)  # noqa: E731
        effect = fixed(str(rng.choice(["put", "add", "sub", "put", "xor"])))
        colour = value(rng) if rng.random() < 0.5 else fixed(None)
        clip = fixed([False, True, False, 0, np.bool_(True)][int(rng.integers(5))])
        if name == "fill_rect":
            (left, right), (top, bottom) = ordered(rng, cols), ordered(rng, rows)
            recipes = [left, top, right, bottom]
        elif name == "hline":
            recipes = [*ordered(rng, cols), c(rows)]
        elif name == "vline":
            recipes = [c(cols), *ordered(rng, rows)]
        elif name in ("line", "aa_line", "blend_line"):
            recipes = [c(cols), c(rows), c(cols), c(rows)]
        elif name == "mask":
            shape_ = (int(rng.integers(0, 4)), int(rng.integers(0, 5)))
            bits = rng.random(shape_) < 0.6
            made = rng.choice(["bool", "bool", "bool", "uint8", "flat", "view"])
            mask = {"bool": bits, "uint8": bits.astype(np.uint8), "flat": bits.reshape(-1),
                    "view": np.repeat(bits, 2, axis=1)[:, ::2]}[made]
            recipes = [fixed(mask), c(cols), c(rows), effect, colour, clip]
        elif name == "glyph":
            index = fixed(int(rng.integers(-1, 5))) if rng.random() < 0.9 else \
                fixed(np.int64(1))
            recipes = [fixed(font if rng.random() < 0.95 else None), index, c(cols), c(rows),
                       effect, colour, clip]
        else:
            text = "".join(rng.choice(list("ABC D\xe9AB"), size=int(rng.integers(0, 6))))
            if rng.random() < 0.1:
                text += str(rng.choice(["\u20ac", "\0"]))
            recipes = [fixed(font), fixed(text if rng.random() < 0.95 else b"AB"), c(cols),
                       c(rows), effect, colour, clip]

        def on(arena):
            view = target(arena)
            try:
                return gfx.Surface(view, color, mode, 0x80808080, 100)
            except (TypeError, ValueError):
                return None

        def quick(surface, *arguments):
            return getattr(surface, name)(*arguments)

        def checked(surface, *arguments):
            return getattr(surface, f"_{name}_checked")(*arguments)
        return quick, checked, [on] + recipes, name
    return family


FAMILIES = {
    "fill": _fill, "pset": _pset,
    **{name: _value_op(name) for name in ("add_value", "adds_value", "sub_value")},
    **{name: _two(name, False) for name in ("add", "subtract", "reverse_subtract", "overlay")},
    **{name: _two(name, True) for name in ("add_scaled", "scale")},
    "blend": _blend, "monotone": _monotone, "copy": _copy, "lookup": _lookup,
    "decode_rgb": _decode, "Surface": _surface_init,
    **{f"Surface.{name}": _surface_method(name)
       for name in ("fill_rect", "hline", "vline", "line", "aa_line", "blend_line", "mask",
                    "glyph", "text")},
}


@pytest.mark.parametrize("family", list(FAMILIES))
def test_the_quick_way_does_what_the_full_checks_do(family, font, monkeypatch):
    rng = np.random.default_rng(list(FAMILIES).index(family) + 9100)
    # Which calls fell back to the full checks: each twin counts its calls.
    fell_back = []
    make = FAMILIES[family]
    taken = quick_taken = 0
    for number in range(CASES):
        made = make(rng, font) if family.startswith("Surface.") else make(rng)
        quick, checked, recipes = made[:3]
        base = pixels(rng, N)
        arenas = [base.copy(), base.copy()]
        arguments = [[recipe(arena) for recipe in recipes] for arena in arenas]
        if family.startswith("Surface.") and arguments[0][0] is None:
            continue  # no surface on this view
        if family.startswith("Surface.") and rng.random() < 0.2:
            for a in arguments:
                a[0].mode = gfx.ADDS  # which axis lines refuse
        mmx, sse = bool(rng.random() < 0.5), bool(rng.random() < 0.5)
        twin = _twin_of(family)
        counted = _counting(twin, fell_back)
        with gfx.paths(mmx=mmx, sse=sse):
            with monkeypatch.context() as patch:
                patch.setattr(*counted)
                before = len(fell_back)
                got = outcome(lambda: quick(*arguments[0]))
                went_quick = len(fell_back) == before
            wanted = outcome(lambda: checked(*arguments[1]))
        where = f"case {number} of {family}: {arguments[1]!r}"
        assert got == wanted, where
        np.testing.assert_array_equal(arenas[0], arenas[1], err_msg=where)
        taken += 1
        quick_taken += went_quick
    assert taken > CASES // 2
    assert quick_taken >= 10 and taken - quick_taken >= 10, \
        f"{quick_taken} of {taken} calls took the quick way: both ways must be tried"


def _twin_of(family):
    """(owner, name) of the `_checked` twin a family's call falls back to."""
    if family == "Surface":
        return gfx.Surface, "_init_checked"
    if family.startswith("Surface."):
        return gfx.Surface, f"_{family.split('.')[1]}_checked"
    return _pixels, f"_{family}_checked"


def _counting(twin, fell_back):
    """A monkeypatch of the twin that notes each call and then makes it."""
    owner, name = twin
    original = getattr(owner, name)

    def counted(*arguments):
        fell_back.append(name)
        return original(*arguments)
    return owner, name, counted


def test_every_quick_way_has_a_twin():
    """The names the test patches are the ones the package calls."""
    for family in FAMILIES:
        owner, name = _twin_of(family)
        assert callable(getattr(owner, name)), family
    assert callable(_draw.Surface._line_checked)


def test_the_data_pointer_is_read_from_the_array_object():
    """On CPython the probe finds numpy's data pointer where its C API puts
    it, and every way of asking gives the same address."""
    import sys
    if sys.implementation.name != "cpython":
        pytest.skip("the array object is read only on CPython")
    assert _checks._DATA_OFFSET == object.__basicsize__
    base = np.arange(40, dtype=np.uint32)
    for value in (base, base[3:], base.reshape(5, 8)[::-2, 1:], base[:0]):
        interface = value.__array_interface__["data"][0]
        assert _checks.address(value) == interface
        assert _checks.pointer(value).value == interface
        assert _checks.quick_pixels(value, False).value == interface
    # A subclass answers for itself, as it did before.
    assert _checks.address(base[2:].view(Sub)) == base[2:].__array_interface__["data"][0]


def test_without_the_object_layout_the_interface_gives_the_addresses(monkeypatch, font):
    """Where the pointer is not read from the object (another Python, or a
    probe that disagreed), the quick ways take addresses from the interface."""
    monkeypatch.setattr(_checks, "_DATA_OFFSET", None)
    image = np.zeros((4, 6), np.uint32)
    gfx.fill(image[1:3, 1:5], 7)
    expected = np.zeros((4, 6), np.uint32)
    expected[1:3, 1:5] = 7
    np.testing.assert_array_equal(image, expected)
    gfx.add(image[0], image[1])
    expected[0] = expected[1]
    np.testing.assert_array_equal(image, expected)
    surface = gfx.Surface(image[:, :5], 9)
    surface.line(0, 3, 4, 3)
    surface.glyph(font, 0, 0, 3)
    expected[3, :5] = 9
    expected[0:4, 0:3] = np.where(_glyph_bits(font, 0), 9, expected[0:4, 0:3])
    np.testing.assert_array_equal(image, expected)


def _glyph_bits(font, index):
    """Glyph `index` of the strip font as booleans, strip row r on array row r (y = height - 1)."""
    strip = np.zeros((4, 9), bool)
    strip[:, ::2] = True
    strip[0] = True
    offset = [0, 3, 7, 9][index]
    return strip[:, offset:offset + font.widths[index]]


@pytest.mark.parametrize("shape", [(0, 3), (1, 1), (2, 3), (5, 37), (1, 256), (16, 17), (3, 100)])
def test_a_masks_bits_are_packed_as_numpy_packs_them(rng, shape):
    bits = rng.random(shape) < 0.5
    for mask in (bits, bits[:, ::2], bits[::-1]):
        assert _draw._mask_bits(mask) == _draw._pack_bits(mask).tobytes()
    # A bool array whose bytes are neither 0 nor 1 (a view of other bytes).
    raw = rng.integers(0, 3, size=shape, dtype=np.uint8).view(bool)
    assert _draw._mask_bits(raw) == _draw._pack_bits(raw).tobytes()


def test_calls_from_several_threads_share_nothing(font):
    """The quick ways keep no scratch record between calls: threads drawing at
    once each get the picture they would get alone."""
    import threading

    def draw(image, seed):
        rng = np.random.default_rng(seed)
        surface = gfx.Surface(image[1:-1, 1:-1], int(rng.integers(2**32)))
        h, w = surface.height, surface.width
        for _ in range(300):
            x0, x1 = sorted(int(v) for v in rng.integers(0, w, 2))
            y0, y1 = sorted(int(v) for v in rng.integers(0, h, 2))
            surface.line(x0, y0, x1, y1)
            surface.fill_rect(x0, y0, x1, y1)
            surface.glyph(font, int(rng.integers(0, 3)), x0 % (w - 4), 3 + y0 % (h - 4))
            surface.text(font, "AB", 0, 3, color=int(rng.integers(2**32)))
            gfx.fill(image[y0, x0:x1 + 1], int(rng.integers(2**32)))
            gfx.add(image[y0], image[y1 - 1 if y1 > y0 else y1 + 1])
            gfx.pset(image, (y1, x1), int(rng.integers(2**32)))

    def alone(seed):
        image = np.zeros((24, 32), np.uint32)
        draw(image, seed)
        return image

    seeds = range(6)
    wanted = [alone(seed) for seed in seeds]
    images = [np.zeros((24, 32), np.uint32) for _ in seeds]
    threads = [threading.Thread(target=draw, args=(image, seed))
               for image, seed in zip(images, seeds)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for image, expected in zip(images, wanted):
        np.testing.assert_array_equal(image, expected)
