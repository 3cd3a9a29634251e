# SPDX-License-Identifier: MIT
"""The package's version: the one place it is written.

pyproject.toml takes it from here, and it matches the C library's (the
GFX_VERSION_* macros of gfx/gfx.h, which the shared library's file name
carries), so one release is one number.
"""

__version__ = "1.2.0"
