# SPDX-License-Identifier: MIT
"""Bad arguments raise a clear error naming the argument, before any call
into the library: the arrays and the memory around them stay as they were."""

import ctypes

import numpy as np
import pytest

import gfx
from gfx import _draw, _pixels

from conftest import guarded, pixels

H, W = 6, 8


class Recorder:
    """Stands in for the library and records every call of its functions."""

    def __init__(self, library):
        self.library = library
        self.calls = []

    def __getattr__(self, name):
        return self.wrap(name, getattr(self.library, name))

    def wrap(self, name, function):
        def record(*arguments):
            self.calls.append(name)
            return function(*arguments)

        return record


@pytest.fixture
def calls(monkeypatch):
    recorder = Recorder(_pixels._lib)
    monkeypatch.setattr(_pixels, "_lib", recorder)
    monkeypatch.setattr(_draw, "_lib", recorder)
    # The quick paths call the bare functions each module binds once: those too.
    bare = 0
    for module in (_pixels, _draw):
        for name, value in list(vars(module).items()):
            if isinstance(value, ctypes._CFuncPtr):
                monkeypatch.setattr(module, name, recorder.wrap(value.__name__, value))
                bare += 1
    assert bare >= 20, "the modules no longer bind their functions as this fixture expects"
    return recorder.calls


@pytest.fixture
def arrays(rng):
    """The arrays the cases work on, each in a larger one that shows stray writes."""
    outer_a, a = guarded(rng, (H, W))
    outer_b, b = guarded(rng, (H, W))
    image = pixels(rng, (H, W))
    strip = np.zeros((3, 7), bool)
    strip[:, ::2] = True
    font = gfx.Font.from_strip(strip, [(0, 3), (3, 4)], "AB", spacing=1)
    env = dict(a=a, b=b, image=image, font=font, mask=np.ones((2, 3), bool),
               surface=gfx.Surface(a), image_surface=gfx.Surface(image))
    return env, [outer_a, outer_b, image]


def _readonly(rng):
    value = pixels(rng, (H, W))
    value.flags.writeable = False
    return value


# (case, call, exception, words the message must hold)
CASES = [
    # dtype, dimensions, layout
    ("list", lambda e: gfx.add([1, 2], e["b"]), TypeError, "dst must be a numpy array"),
    ("int32", lambda e: gfx.fill(e["a"].astype(np.int32), 1), TypeError, "dtype uint32"),
    ("float src", lambda e: gfx.add(e["a"], e["b"].astype(float)), TypeError, "src must have"),
    ("3-D", lambda e: gfx.fill(e["image"].reshape(H, 2, W // 2), 1), ValueError, "1-D or 2-D"),
    ("columns apart", lambda e: gfx.fill(e["image"][:, ::2], 0), ValueError, "column stride"),
    ("bytes apart", lambda e: gfx.monotone(e["image"].view(np.uint8)[:, 1:-3].view(np.uint32),
                                          0), ValueError, "pixels must start"),
    ("read-only", lambda e: gfx.add_value(_readonly(np.random.default_rng(1)), 1), ValueError,
     "read-only"),
    ("blur view", lambda e: gfx.blur(e["a"], e["a"]), ValueError, "C-contiguous"),
    ("blur 1-D", lambda e: gfx.blur(e["image"].reshape(-1), e["image"].reshape(-1)), ValueError,
     "2-D"),
    ("noise view", lambda e: gfx.add_noise(e["a"], 9), ValueError, "dst must be C-contiguous"),
    # shapes and overlap
    ("shapes", lambda e: gfx.add(e["a"], e["b"][:, 1:]), ValueError, "src has shape"),
    ("blend shapes", lambda e: gfx.blend(e["a"], e["b"], e["image"][1:], 1, 1), ValueError,
     "b has shape"),
    ("overlap", lambda e: gfx.add(e["image"][:, 1:], e["image"][:, :-1]), ValueError,
     "overlaps src"),
    ("blur overlap", lambda e: gfx.blur(e["image"][1:], e["image"][:-1]), ValueError, "overlaps"),
    ("row steps", lambda e: gfx.add_value(e["a"][:3], 1, src=e["image"][::2]), ValueError,
     "one row step"),
    ("rgb24 out", lambda e: gfx.rgb24(e["a"], out=np.zeros((H, W, 4), np.uint8)), ValueError,
     "out must be"),
    # values
    ("colour < 0", lambda e: gfx.add_value(e["a"], -1), ValueError, "color = -1"),
    ("colour 2**32", lambda e: gfx.fill(e["a"], 2**32), ValueError, "color = 4294967296"),
    ("colour float", lambda e: gfx.sub_value(e["a"], 1.5), TypeError, "color must be an integer"),
    ("colour bool", lambda e: gfx.fill(e["a"], True), TypeError, "color must be an integer"),
    ("factor", lambda e: gfx.scale(e["a"], e["b"], -2), ValueError, "factor = -2"),
    ("ceiling", lambda e: gfx.adds_value(e["a"], 1, 2**40), ValueError, "ceiling"),
    ("weight", lambda e: gfx.blend(e["a"], e["b"], e["b"], 1, None), TypeError, "weight_b"),
    ("switch", lambda e: gfx.set_paths(mmx=2), TypeError, "mmx"),
    ("seed", lambda e: gfx.seed(-1), ValueError, "value = -1"),
    ("slice 0", lambda e: gfx.slice_noise(e["image"], 0), ValueError, "amplitude = 0"),
    ("slice wide", lambda e: gfx.slice_noise(e["image"], W + 1), ValueError,
     f"amplitude = {W + 1}"),
    ("noise amplitude", lambda e: gfx.sub_noise(e["image"], 2**31), ValueError, "amplitude"),
    ("table", lambda e: gfx.lookup(e["a"], e["b"], np.zeros(255, np.uint32)), ValueError,
     "256 entries"),
    ("pset row", lambda e: gfx.pset(e["a"], (H, 0), 1), ValueError, f"index[0] = {H}"),
    ("pset -1", lambda e: gfx.pset(e["a"], (0, -1), 1), ValueError, "index[1] = -1"),
    ("pset 1-D", lambda e: gfx.pset(e["image"][0], W, 1), ValueError, f"index = {W}"),
    ("pset mode", lambda e: gfx.pset(e["a"], (0, 0), 1, gfx.ADDS), ValueError, "mode = 3"),
    ("decode", lambda e: gfx.decode_rgb(-5), ValueError, "value = -5"),
    ("zeros", lambda e: gfx.zeros((2**16, 2**14)), ValueError, "more than one block"),
    ("zeros -1", lambda e: gfx.zeros(-1), ValueError, "shape = -1"),
    ("window", lambda e: gfx.set_window_opacity(-1, 0), ValueError, "window = -1"),
    ("opacity", lambda e: gfx.set_window_opacity(1, 257), ValueError, "opacity = 257"),
    # displacement offsets against the base
    ("offset past", lambda e: gfx.displace(
        e["a"], e["image"], np.full((H, W), e["image"].nbytes - 3, np.int32)), ValueError,
     f"= {H * W * 4 - 3} reads outside base"),
    ("offset < 0", lambda e: gfx.displace(e["a"], e["image"], np.full((H, W), -1, np.int32)),
     ValueError, "offsets[0, 0] = -1"),
    ("offset dtype", lambda e: gfx.displace(e["a"], e["image"], np.zeros((H, W), np.int64)),
     TypeError, "int32"),
    ("offset shape", lambda e: gfx.displace(e["a"], e["image"], np.zeros((H, 1), np.int32)),
     ValueError, "offsets has shape"),
    ("offsets unaligned", lambda e: gfx.displace(
        e["a"], e["image"], np.zeros(H * W * 4 + 1, np.uint8)[1:].view(np.int32).reshape(H, W)),
     ValueError, "offsets must start on a 4-byte boundary"),
    # surfaces: state, rectangles, lines
    ("surface flipped", lambda e: gfx.Surface(e["image"][::-1]), ValueError,
     "positive row stride"),
    ("mode", lambda e: setattr(e["surface"], "mode", 4), ValueError, "mode = 4"),
    ("alpha", lambda e: setattr(e["surface"], "alpha", 256), ValueError, "alpha = 256"),
    ("rect right", lambda e: e["surface"].fill_rect(0, 0, W, 1), ValueError, f"right = {W}"),
    ("rect bottom", lambda e: e["surface"].fill_rect(0, 0, 1, H), ValueError, f"bottom = {H}"),
    ("rect left", lambda e: e["surface"].fill_rect(-1, 0, 1, 1), ValueError, "left = -1"),
    ("rect inverted", lambda e: e["surface"].fill_rect(3, 0, 2, 1), ValueError, "empty"),
    ("hline", lambda e: e["surface"].hline(0, W, 0), ValueError, f"right = {W}"),
    ("vline", lambda e: e["surface"].vline(0, 0, H), ValueError, f"bottom = {H}"),
    ("vline adds", lambda e: (setattr(e["surface"], "mode", gfx.ADDS),
                              e["surface"].vline(0, 0, 1)), ValueError, "ADDS"),
    # the three lines name their end points as their parameters do
    ("line x1", lambda e: e["surface"].line(0, 0, W, 0), ValueError, f"x1 = {W} is outside"),
    ("line x0", lambda e: e["surface"].line(-1, 0, 0, 0), ValueError, "x0 = -1 is outside"),
    ("blend line y0", lambda e: e["surface"].blend_line(0, -1, 0, 0), ValueError,
     "y0 = -1 is outside"),
    ("blend line x1", lambda e: e["surface"].blend_line(0, 0, W + 2, 0), ValueError,
     f"x1 = {W + 2} is outside"),
    ("aa line y1", lambda e: e["surface"].aa_line(1, 1, 2, H), ValueError,
     f"y1 = {H} is outside"),
    ("aa line x0", lambda e: e["surface"].aa_line(W, 1, 2, 1), ValueError,
     f"x0 = {W} is outside"),
    # masks, glyphs, text
    ("mask dtype", lambda e: e["surface"].mask(np.ones((2, 2), np.uint8), 0, 1), TypeError,
     "dtype bool"),
    ("mask outside", lambda e: e["surface"].mask(e["mask"], W - 2, 1), ValueError, "clip=True"),
    ("mask above", lambda e: e["surface"].mask(e["mask"], 0, 0), ValueError, "array rows"),
    ("clip view", lambda e: e["surface"].mask(e["mask"], 0, 1, clip=True), ValueError,
     "C-contiguous"),
    ("effect", lambda e: e["surface"].mask(e["mask"], 0, 1, effect="xor"), ValueError, "effect"),
    ("glyph index", lambda e: e["surface"].glyph(e["font"], 2, 0, 2), ValueError, "index = 2"),
    ("glyph font", lambda e: e["surface"].glyph(None, 0, 0, 2), TypeError, "gfx.Font"),
    ("glyph outside", lambda e: e["surface"].glyph(e["font"], 1, W - 3, 2), ValueError,
     "clip=True"),
    ("text outside", lambda e: e["surface"].text(e["font"], "ABA", 0, 2), ValueError,
     "glyph 'A'"),
    ("text latin-1", lambda e: e["surface"].text(e["font"], "A\u20ac", 0, 2), ValueError,
     "not Latin-1"),
    ("text NUL", lambda e: e["surface"].text(e["font"], "A\0B", 0, 2), ValueError, "NUL"),
    # measuring takes text as drawing does: what cannot be drawn is not skipped
    ("measure latin-1", lambda e: e["font"].measure("\u20acuro"), ValueError, "not Latin-1"),
    ("layout latin-1", lambda e: e["font"].layout("AB\u0100"), ValueError, "not Latin-1"),
    ("measure NUL", lambda e: e["font"].measure("A\0B"), ValueError, "NUL"),
    ("measure bytes", lambda e: e["font"].measure(b"AB"), TypeError, "text must be a str"),
    ("text pen past", lambda e: e["surface"].text(e["font"], "BA", W - 6, 2), ValueError,
     f"glyph 'A' of 3 x 3 at the pen = {W - 1}"),
    ("text pen", lambda e: e["image_surface"].text(
        gfx.Font.from_strip(np.ones((1, 1), bool), [(0, 1)], "A", 2**31 - 2), "AA", 0, 0,
        clip=True), ValueError, "the pen"),
    ("strip glyph", lambda e: gfx.Font.from_strip(np.ones((2, 4), bool), [(2, 3)], "A"),
     ValueError, "glyphs[0]"),
    ("strip glyph width", lambda e: gfx.Font.from_strip(np.ones((2, 4), bool), [(0, -1)], "A"),
     ValueError, "glyphs[0][1] (width) = -1"),
    ("strip rows", lambda e: gfx.Font.from_strip(np.ones((0, 4), bool), [(0, 1)], "A"),
     ValueError, "strip.shape[0] = 0"),
    ("strip chars", lambda e: gfx.Font.from_strip(np.ones((2, 4), bool), [(0, 1), (1, 1)], "AA"),
     ValueError, "more than once"),
    ("strip count", lambda e: gfx.Font.from_strip(np.ones((2, 4), bool), [(0, 1)], "AB"),
     ValueError, "one glyph per character"),
]


@pytest.mark.parametrize("call, error, words", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_bad_input_raises_before_any_call(arrays, calls, call, error, words):
    env, outers = arrays
    before = [o.copy() for o in outers]
    with pytest.raises(error) as raised:
        call(env)
    assert words in str(raised.value)
    assert calls == [], f"the library was called: {calls}"
    for outer, kept in zip(outers, before):
        np.testing.assert_array_equal(outer, kept)


def test_antialiased_lines_between_points_on_the_surface_stay_on_it(rng):
    """The second pixel of each step lies across the minor axis; for every pair
    of end points on a small surface, no write lands outside it."""
    h, w, m = 5, 6, 2
    inside = np.zeros((h + 2 * m, w + 2 * m), bool)
    inside[m:m + h, m:m + w] = True
    for x0, y0, x1, y1 in np.ndindex(w, h, w, h):
        outer, view = guarded(rng, (h, w), margin=m)
        kept = outer.copy()
        gfx.Surface(view, color=0xFFFFFFFF).aa_line(x0, y0, x1, y1)
        assert not (outer != kept)[~inside].any(), (x0, y0, x1, y1)


def test_mask_placement_is_refused_exactly_when_it_leaves_the_surface(rng):
    mask = np.ones((2, 3), bool)
    h, w = 4, 5
    for x in range(-3, w + 1):
        for y in range(-1, h + 2):
            image = np.zeros((h, w), np.uint32)
            fits = 0 <= x <= w - 3 and 1 <= y <= h - 1
            try:
                gfx.Surface(image).mask(mask, x, y)
                assert fits, (x, y)
                assert (image != 0).sum() == 6
            except ValueError:
                assert not fits, (x, y)
            # Clipped by the library, the pixels drawn are the ones that fit.
            clipped = np.zeros((h, w), np.uint32)
            gfx.Surface(clipped).mask(mask, x, y, clip=True)
            rows = [h - 1 - y + r for r in range(2) if 0 <= h - 1 - y + r < h]
            cols = [x + j for j in range(3) if 0 <= x + j < w]
            assert (clipped != 0).sum() == len(rows) * len(cols)


def test_the_stand_in_sees_both_ways_into_the_library(arrays, calls):
    """A call on the quick way and one on the full way (a numpy integer
    argument takes the full checks) are both recorded, so the cases above
    would see a library call from either."""
    env, _ = arrays
    gfx.fill(env["image"], 1)
    gfx.fill(env["image"], np.uint32(1))
    env["image_surface"].line(0, 0, 1, 1)
    env["image_surface"].line(np.int64(0), 0, 1, 1)
    env["image_surface"].glyph(env["font"], 0, 0, 2)
    env["image_surface"].glyph(env["font"], np.int8(0), 0, 2)
    assert calls == ["GFXFill", "GFXFill", "GFXDrawLine", "GFXDrawLine", "GFXPutMonoFontChr",
                     "GFXPutMonoFontChr"]
