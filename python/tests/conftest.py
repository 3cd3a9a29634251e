# SPDX-License-Identifier: MIT
"""Shared fixtures. The package is imported from this source tree; the
library comes from GFX_LIBRARY (the test run sets it to the built file)."""

import os
import sys

import numpy as np
import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

import gfx  # noqa: E402


@pytest.fixture
def rng():
    return np.random.default_rng(20261224)


@pytest.fixture(autouse=True)
def clear_switches():
    """Every test starts and ends with the switches clear."""
    gfx.set_paths(mmx=False, sse=False, lock=False)
    yield
    gfx.set_paths(mmx=False, sse=False, lock=False)


def pixels(rng, shape):
    return rng.integers(0, 2**32, size=shape, dtype=np.uint32)


def guarded(rng, shape, margin=3):
    """A random array inside a larger one: returns (outer, view).

    The view is the middle of `outer`, so writes outside it show in
    `outer`'s border; its rows are a whole number of pixels apart, farther
    than its width.
    """
    height, width = shape
    outer = pixels(rng, (height + 2 * margin, width + 2 * margin))
    return outer, outer[margin:margin + height, margin:margin + width]
