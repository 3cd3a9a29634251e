# SPDX-License-Identifier: MIT
"""Puts the native libraries into the package when it is built.

Where they come from is GFX_PYTHON_LIBRARIES:

- unset, in a gfx source tree (this folder's parent holds CMakeLists.txt and
  gfx/gfx.h): the libraries are built there with CMake, in build/native of
  this folder, and go into the package beside its modules;
- a folder: libgfx.so.1 and libgfx_font.so.1 are taken from it (or from its
  subfolders, as a CMake build folder holds them);
- "none", or no source tree: the package is pure Python, and loads the
  library through GFX_LIBRARY or the system's loader.

A package that carries libraries is built as a wheel for this platform, of
any Python 3 (it reaches the libraries through ctypes, not Python's C
interface). Everything else is in pyproject.toml.
"""

import os
import shutil
import subprocess
import sys

from setuptools import setup
from setuptools.command.build_py import build_py
from setuptools.dist import Distribution

try:
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:  # setuptools before 70 keeps it in wheel
    try:
        from wheel.bdist_wheel import bdist_wheel
    except ImportError:  # no wheels to make: an sdist, or an install without them
        bdist_wheel = None

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
LIBRARIES = ("libgfx.so.1", "libgfx_font.so.1")


def library_source():
    """The folder to take the libraries from, "build" to build them, or None."""
    given = os.environ.get("GFX_PYTHON_LIBRARIES", "")
    if given == "none" or not sys.platform.startswith("linux"):
        return None
    if given:
        return given
    in_tree = all(os.path.isfile(os.path.join(SOURCE, f)) for f in ("CMakeLists.txt", "gfx/gfx.h"))
    return "build" if in_tree else None


def build_libraries():
    build = os.path.join(HERE, "build", "native")
    configure = [
        "cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
        "-DGFX_BUILD_TESTS=OFF", "-DGFX_BUILD_EXAMPLES=OFF", "-DGFX_WERROR=OFF",
    ]
    subprocess.check_call(configure)
    subprocess.check_call(["cmake", "--build", build, "--parallel", str(os.cpu_count() or 1)])
    return build


def find_library(folder, name):
    for top, dirs, files in sorted(os.walk(folder)):
        dirs.sort()
        if name in files:
            return os.path.join(top, name)
    return None


class BuildWithLibraries(build_py):
    def run(self):
        super().run()
        source = library_source()
        if source is None:
            return
        folder = build_libraries() if source == "build" else source
        for name in LIBRARIES:
            found = find_library(folder, name)
            if found is None:
                if name == "libgfx.so.1":
                    raise SystemExit(f"gfx: {name} is not in {folder}")
                print(f"gfx: {name} is not in {folder}; the package goes without it")
                continue
            # The file itself under its SONAME, never a link.
            shutil.copyfile(os.path.realpath(found), os.path.join(self.build_lib, "gfx", name))


commands = {"build_py": BuildWithLibraries}
if bdist_wheel is not None:

    class PlatformWheel(bdist_wheel):
        def get_tag(self):
            python, abi, platform = super().get_tag()
            if not self.root_is_pure:
                python, abi = "py3", "none"
            return python, abi, platform

    commands["bdist_wheel"] = PlatformWheel


class GfxDistribution(Distribution):
    def has_ext_modules(self):
        return library_source() is not None


setup(
    distclass=GfxDistribution,
    cmdclass=commands,
)
