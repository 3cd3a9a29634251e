# SPDX-License-Identifier: MIT
"""What a call costs before any pixel is touched: each benchmark is a call on
a few pixels, so its time is the package's checks and the ctypes call.

Timing, pinned to one core (GFX_LIBRARY names the built library):

    GFX_LIBRARY=$PWD/build/default/libgfx.so.1 taskset -c 2 \\
        python3 -m pytest python/bench -p no:cacheprovider --benchmark-only

Under CTest the file runs once with ``--benchmark-disable``: each call is
made once and its pixels checked, a correctness test, never a timing one.
Speed is not asserted anywhere. Without the pytest-benchmark plugin
(Debian: python3-pytest-benchmark) every test here is skipped. The figures
and what they are made of are in python/README.md, "Speed".
"""

import numpy as np
import pytest

import gfx

pytestmark = pytest.mark.skipif("not config.pluginmanager.hasplugin('benchmark')",
                                reason="needs pytest-benchmark (Debian: python3-pytest-benchmark)")

COLOR = 0x00FF8040


@pytest.fixture(autouse=True)
def clear_switches():
    gfx.set_paths(mmx=False, sse=False, lock=False)
    yield
    gfx.set_paths(mmx=False, sse=False, lock=False)


@pytest.fixture
def four():
    return np.zeros(4, np.uint32)


@pytest.fixture
def image():
    return np.zeros((16, 16), np.uint32)


@pytest.fixture
def surface(image):
    return gfx.Surface(image, COLOR)


@pytest.fixture(scope="module")
def font():
    """Two glyphs, 3 and 2 columns wide, 4 rows high, every bit set."""
    return gfx.Font.from_strip(np.ones((4, 5), bool), [(0, 3), (3, 2)], "AB", spacing=1)


def test_fill_4(benchmark, four):
    benchmark(gfx.fill, four, COLOR)
    assert (four == COLOR).all()


def test_fill_4_of_a_2d_view(benchmark, image):
    view = image[2:4, 3:5]  # 2 x 2, rows 16 pixels apart: one span a row
    benchmark(gfx.fill, view, COLOR)
    assert (view == COLOR).all() and np.count_nonzero(image) == 4


def test_add_4(benchmark, four):
    src = np.full(4, 0x01010101, np.uint32)
    benchmark(gfx.add, four, src)
    assert (four != 0).all()


def test_add_value_4(benchmark, four):
    benchmark(gfx.add_value, four, 0x00010101)
    assert (four != 0).all()


def test_copy_4(benchmark, four):
    src = np.arange(4, dtype=np.uint32)
    benchmark(gfx.copy, four, src)
    assert (four == src).all()


def test_pset(benchmark, image):
    benchmark(gfx.pset, image, (3, 4), COLOR)
    assert image[3, 4] == COLOR and np.count_nonzero(image) == 1


def test_decode_rgb(benchmark):
    assert benchmark(gfx.decode_rgb, 0x11223344) == 0x00443322


def test_line(benchmark, surface, image):
    benchmark(surface.line, 1, 2, 4, 3)
    assert image[2, 1] == COLOR and image[3, 4] == COLOR and np.count_nonzero(image) == 4


def test_hline(benchmark, surface, image):
    benchmark(surface.hline, 1, 4, 0)
    assert (image[-1, 1:5] == COLOR).all() and np.count_nonzero(image) == 4


def test_fill_rect_4(benchmark, surface, image):
    benchmark(surface.fill_rect, 1, 1, 2, 2)
    assert (image[-3:-1, 1:3] == COLOR).all() and np.count_nonzero(image) == 4


def test_glyph(benchmark, surface, image, font):
    benchmark(surface.glyph, font, 1, 5, 6)
    # Row y = 6 counts from the last row: glyph row 0 lands on array row 9.
    assert (image[9:13, 5:7] == COLOR).all() and np.count_nonzero(image) == 8


def test_text_2(benchmark, surface, image, font):
    assert benchmark(surface.text, font, "AB", 5, 6) == 5 + 3 + 1 + 2 + 1
    assert (image[9:13, 5:8] == COLOR).all() and (image[9:13, 9:11] == COLOR).all()
    assert np.count_nonzero(image) == 20


def test_surface(benchmark, image):
    assert benchmark(gfx.Surface, image, COLOR).width == 16
