# SPDX-License-Identifier: MIT
"""Finding the library: next to the package, through GFX_LIBRARY, through the
system's loader; and refusing what is not libgfx of major version 1.

Each case imports the package in a fresh interpreter with an environment of
its own, from a copy of the package so that a library put next to it stays
out of the source tree.
"""

import os
import shutil
import subprocess
import sys

import pytest

import gfx

PACKAGE = os.path.dirname(gfx.__file__)
LIBRARY = os.environ["GFX_LIBRARY"]
FONT_LIBRARY = os.environ.get("GFX_FONT_LIBRARY")
FAKE_V2 = os.environ.get("GFX_TEST_FAKE_V2")
FAKE_PARTIAL = os.environ.get("GFX_TEST_FAKE_PARTIAL")

PROBE = "import gfx, numpy as np; a = np.zeros(5, np.uint32); gfx.fill(a, 7); " \
        "print(gfx.library_path); print(int(a.sum()))"


def run(tmp_path, env, beside=None, probe=PROBE):
    """Imports a copy of the package with `env`; `beside` is put next to it."""
    root = tmp_path / "site"
    shutil.copytree(PACKAGE, root / "gfx", ignore=shutil.ignore_patterns("*.so*", "__pycache__"))
    if beside:
        shutil.copy(beside, root / "gfx" / "libgfx.so.1")
    base = {k: v for k, v in os.environ.items()
            if k not in ("GFX_LIBRARY", "GFX_FONT_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    return subprocess.run([sys.executable, "-c", probe], cwd=root, env={**base, **env},
                          capture_output=True, text=True, timeout=60)


def lines(result):
    assert result.returncode == 0, result.stderr
    return result.stdout.split()


def test_found_next_to_the_package(tmp_path):
    where, total = lines(run(tmp_path, {}, beside=LIBRARY))
    assert where == str(tmp_path / "site" / "gfx" / "libgfx.so.1")
    assert total == "35"


def test_the_library_next_to_the_package_comes_before_the_variable(tmp_path):
    where, _ = lines(run(tmp_path, {"GFX_LIBRARY": "/nonexistent/libgfx.so.1"}, beside=LIBRARY))
    assert where.endswith(os.path.join("gfx", "libgfx.so.1"))


def test_found_through_the_variable(tmp_path):
    where, total = lines(run(tmp_path, {"GFX_LIBRARY": LIBRARY}))
    assert where == LIBRARY and total == "35"


def test_found_through_the_system_loader(tmp_path):
    folder = tmp_path / "lib"
    folder.mkdir()
    shutil.copy(LIBRARY, folder / "libgfx.so.1")
    where, total = lines(run(tmp_path, {"LD_LIBRARY_PATH": str(folder)}))
    assert where == "libgfx.so.1" and total == "35"


def import_error(result):
    assert result.returncode != 0
    assert "ImportError" in result.stderr, result.stderr
    return result.stderr.strip().splitlines()[-1]


def test_not_found_says_where_it_looked(tmp_path):
    folder = tmp_path / "lib"
    folder.mkdir()
    # A bare libgfx.so is not a name the package loads, whatever its version.
    shutil.copy(LIBRARY, folder / "libgfx.so")
    message = import_error(run(tmp_path, {"LD_LIBRARY_PATH": str(folder),
                                          "GFX_LIBRARY": str(tmp_path / "missing.so.1")}))
    assert "next to the package" in message and "no such file" in message
    assert "GFX_LIBRARY" in message and "missing.so.1" in message
    assert "system's loader" in message and "libgfx.so.1" in message


@pytest.mark.skipif(not FAKE_V2, reason="the stand-in libraries are built by CMake")
@pytest.mark.parametrize("how", ["variable", "beside"])
def test_another_major_version_is_refused(tmp_path, how):
    if how == "variable":
        result = run(tmp_path, {"GFX_LIBRARY": FAKE_V2})
    else:  # even under the right file name
        result = run(tmp_path, {}, beside=FAKE_V2)
    message = import_error(result)
    assert "libgfx.so.2" in message and "not libgfx.so.1" in message


@pytest.mark.skipif(not FAKE_PARTIAL, reason="the stand-in libraries are built by CMake")
def test_a_library_without_every_function_is_refused(tmp_path):
    message = import_error(run(tmp_path, {"GFX_LIBRARY": FAKE_PARTIAL}))
    assert "lacks 42 of the 43 functions" in message and "GFXEnableMMX" in message


def test_a_file_that_is_no_library_is_refused(tmp_path):
    bogus = tmp_path / "libgfx.so.1"
    bogus.write_bytes(b"not a shared object at all")
    message = import_error(run(tmp_path, {"GFX_LIBRARY": str(bogus)}))
    assert "is not a shared library" in message


def test_the_package_binds_exactly_the_library_exports():
    listed = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "exports.txt")
    with open(listed) as f:
        names = {line.strip() for line in f if line.strip()}
    assert set(gfx._library.EXPORTS) == names


# Loads gfx_font and prints where it came from, or the ImportError's message.
FONT_PROBE = """
import gfx._library as library
try:
    print(library.font_path())
except ImportError as error:
    print("ImportError:", error)
"""


def libraries_in(folder, font_folder):
    """libgfx.so.1 copied into `folder`, libgfx_font.so.1 into `font_folder`."""
    font_folder.mkdir(parents=True, exist_ok=True)
    shutil.copy(LIBRARY, folder / "libgfx.so.1")
    shutil.copy(FONT_LIBRARY, font_folder / "libgfx_font.so.1")
    return str(folder / "libgfx.so.1"), str(font_folder / "libgfx_font.so.1")


@pytest.mark.skipif(not FONT_LIBRARY, reason="gfx_font is not built")
@pytest.mark.parametrize("layout", ["same folder", "build folder"])
def test_gfx_font_is_found_beside_the_library_gfx_library_names(tmp_path, layout):
    """As a prefix installs them (one folder) or a build folder holds them (gfx_font/)."""
    folder = tmp_path / "lib"
    library, font = libraries_in(folder, folder if layout == "same folder" else folder / "gfx_font")
    assert lines(run(tmp_path, {"GFX_LIBRARY": library}, probe=FONT_PROBE)) == [font]


@pytest.mark.skipif(not FONT_LIBRARY, reason="gfx_font is not built")
def test_gfx_font_library_comes_before_the_one_beside_libgfx(tmp_path):
    library, _ = libraries_in(tmp_path / "lib", tmp_path / "lib")
    other = tmp_path / "other"
    other.mkdir()
    shutil.copy(FONT_LIBRARY, other / "libgfx_font.so.1")
    found = lines(run(tmp_path, {"GFX_LIBRARY": library,
                                 "GFX_FONT_LIBRARY": str(other / "libgfx_font.so.1")},
                      probe=FONT_PROBE))
    assert found == [str(other / "libgfx_font.so.1")]


def test_gfx_font_not_found_says_where_it_looked(tmp_path):
    folder = tmp_path / "lib"
    folder.mkdir()
    shutil.copy(LIBRARY, folder / "libgfx.so.1")
    result = run(tmp_path, {"GFX_LIBRARY": str(folder / "libgfx.so.1")}, probe=FONT_PROBE)
    assert result.returncode == 0, result.stderr
    message = result.stdout
    assert message.startswith("ImportError: gfx_font is not available")
    assert "GFX_FONT_LIBRARY (not set)" in message
    assert str(folder / "libgfx_font.so.1") in message
    assert str(folder / "gfx_font" / "libgfx_font.so.1") in message
    assert "system's loader" in message
