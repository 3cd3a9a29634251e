# SPDX-License-Identifier: MIT
"""The package as it is shipped: one version, the C library's, written in
one place; and the licence in the package's own folder, so that every sdist
and wheel built from it carries the text."""

import os
import re

import pytest

import gfx

PYTHON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
ROOT = os.path.join(PYTHON, "..")


def header_version():
    with open(os.path.join(ROOT, "gfx", "gfx.h")) as f:
        header = f.read()
    return ".".join(re.search(rf"^#define GFX_VERSION_{part} +(\d+)$", header, re.M).group(1)
                    for part in ("MAJOR", "MINOR", "PATCH"))


def test_the_package_version_is_the_c_librarys():
    assert gfx.__version__ == header_version()


def test_the_library_loaded_is_of_that_version():
    """The shared library's file name carries the version it was built as."""
    real = os.path.basename(os.path.realpath(gfx.library_path))
    if not re.fullmatch(r"libgfx\.so\.\d+\.\d+\.\d+", real):
        pytest.skip(f"{gfx.library_path} does not name its version ({real})")
    assert real == f"libgfx.so.{gfx.__version__}"


def test_the_version_is_written_once():
    tomllib = pytest.importorskip("tomllib")
    with open(os.path.join(PYTHON, "pyproject.toml"), "rb") as f:
        project = tomllib.load(f)
    assert "version" not in project["project"]
    assert "version" in project["project"]["dynamic"]
    assert project["tool"]["setuptools"]["dynamic"]["version"] == {
        "attr": "gfx._version.__version__"}
    package = os.path.join(PYTHON, "gfx")
    written = []
    for name in sorted(os.listdir(package)):
        if name.endswith(".py"):
            with open(os.path.join(package, name)) as f:
                if re.search(r"""^__version__ *= *["']""", f.read(), re.M):
                    written.append(name)
    assert written == ["_version.py"]


def test_the_package_folder_holds_the_licence():
    with open(os.path.join(ROOT, "LICENSE"), "rb") as top, \
            open(os.path.join(PYTHON, "LICENSE"), "rb") as package:
        assert package.read() == top.read()
