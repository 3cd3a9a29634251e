#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the package with `pip install ./python` into a fresh virtual
# environment that sees the system's numpy, checks that the installed
# package and an sdist built from the same folder carry the licence and the
# package's one version, then runs the tutorial of python/README.md and the
# example of the main README with the installed package, in a folder of its
# own, with only GFX_LIBRARY set, as python/README.md shows.
# No network: pip builds with the setuptools already installed.
# Usage: install_test.sh PYTHON PACKAGE_SOURCE WORK_FOLDER
set -euo pipefail
python=$1 source=$2 work=$3
rm -rf "$work"
mkdir -p "$work/run"
# A copy, so that the build leaves nothing in the source tree.
cp -r "$source" "$work/python"
rm -rf "$work/python/build" "$work/python"/*.egg-info
"$python" -m venv --system-site-packages "$work/venv"
cd "$work"
venv/bin/python -m pip install --quiet --no-index --no-build-isolation --disable-pip-version-check ./python
installed=$(cd run && ../venv/bin/python -c "import gfx, os; print(os.path.dirname(gfx.__file__))")
case "$installed" in
  "$work/venv/"*) echo "installed at $installed" ;;
  *) echo "install test: gfx was imported from $installed, not from the virtual environment" >&2; exit 1 ;;
esac
licence=$source/../LICENSE
(cd run && ../venv/bin/python "$source/tests/check_dist.py" installed "$licence")
(cd python && ../venv/bin/python "$source/tests/check_dist.py" sdist "$work/dist" "$licence") \
  >sdist.log 2>&1 || { cat sdist.log; exit 1; }
tail -n 1 sdist.log
cd run
env -u GFX_FONT_LIBRARY ../venv/bin/python "$source/tests/run_tutorial.py" "$source/README.md" \
  "$source/../README.md"
