# SPDX-License-Identifier: MIT
"""gfx for Python: the gfx raster library on numpy arrays, every argument checked.

Pixels are ``uint32`` arrays shaped ``(height, width)``: C-contiguous, or
views whose rows are a whole number of pixels apart. A pixel is four bytes
in memory order; a colour value is the pixel read as a little-endian
integer (``0x00FF8040`` has bytes 0x40, 0x80, 0xFF, 0x00). Every call checks
its arguments against the arrays it is given and raises ``TypeError`` or
``ValueError`` naming the argument before anything is written; nothing is
clipped unless the call says so.

The library is found next to this package, then at the path in
``GFX_LIBRARY``, then through the system's loader (``libgfx.so.1``, or
``gfx.dll`` on Windows). gfx_font, which `Font.load` needs, is found next
to this package, then at the path in ``GFX_FONT_LIBRARY``, then beside the
libgfx that ``GFX_LIBRARY`` names (in its folder, then in its folder's
``gfx_font`` folder, as a CMake build lays it out), then through the
system's loader.
"""

from ._library import gfx_path as _gfx_path
from ._pixels import (ADD, ADDS, FILL, SUB, Paths, add, add_noise, add_scaled, add_value,
                      adds_value, blend, blur, copy, decode_rgb, displace, fill, get_paths,
                      lookup, monotone, overlay, paths, plain, pset, reverse_subtract, rgb24,
                      scale, seed, set_paths, set_window_opacity, slice_noise, sub_noise,
                      sub_value, subtract, wide, zeros)
from ._draw import Font, Surface
from . import _version

__version__ = _version.__version__
library_path = _gfx_path()
"""The file the library was loaded from (or the name the system's loader took)."""

blacken = scale
whiten = scale

__all__ = [
    "ADD", "ADDS", "FILL", "SUB", "Font", "Paths", "Surface", "add", "add_noise", "add_scaled",
    "add_value", "adds_value", "blacken", "blend", "blur", "copy", "decode_rgb", "displace",
    "fill", "get_paths", "library_path", "lookup", "monotone", "overlay", "paths", "plain",
    "pset", "reverse_subtract", "rgb24", "scale", "seed", "set_paths", "set_window_opacity",
    "slice_noise", "sub_noise", "sub_value", "subtract", "whiten", "wide", "zeros",
]
