# SPDX-License-Identifier: MIT
"""Checks what a build of the package carries: the licence text and the
package's one version.

Usage:
  check_dist.py installed LICENSE      the gfx installed in this Python
  check_dist.py sdist FOLDER LICENSE   an sdist built from the current folder into FOLDER
"""

import sys
import tarfile


def installed(licence):
    import importlib.metadata as metadata

    import gfx

    version = metadata.version("gfx")
    assert version == gfx.__version__, f"metadata says {version}, gfx {gfx.__version__}"
    assert metadata.metadata("gfx")["License"] == "MIT", metadata.metadata("gfx")["License"]
    files = [f for f in metadata.files("gfx") or []
             if f.name == "LICENSE" and ".dist-info" in str(f)]
    assert files, "the installed package has no LICENSE"
    assert files[0].read_text(encoding="utf-8") == licence, f"{files[0]} is another text"
    print(f"installed gfx {version} with {files[0]}")


def sdist(folder, licence):
    from setuptools import build_meta

    name = build_meta.build_sdist(folder)
    with tarfile.open(f"{folder}/{name}") as archive:
        found = [m for m in archive.getnames() if m.endswith("/LICENSE")]
        assert found, f"{name} has no LICENSE"
        assert archive.extractfile(found[0]).read().decode("utf-8") == licence, found[0]
    print(f"{name} with {found[0]}")


if __name__ == "__main__":
    with open(sys.argv[-1], encoding="utf-8") as f:
        text = f.read()
    if sys.argv[1] == "installed":
        installed(text)
    else:
        sdist(sys.argv[2], text)
