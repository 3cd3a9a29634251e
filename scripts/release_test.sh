#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Tests the release: scripts/release.sh refuses a version without a dated
# CHANGELOG.md entry; two releases of the same commit are byte for byte the
# same; the Debian packages install into a clean root and serve a consumer
# (scripts/release_deb_test.sh); the Windows archives serve an MSVC-style
# host under wine (scripts/release_win_test.sh); and the wheel installs into
# a fresh virtual environment and works from there alone, with its own
# libgfx and gfx_font.
# Usage: scripts/release_test.sh [DIST]   (dist/ when not given)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
dist=${1:-dist}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "release test: $*" >&2; exit 1; }

# The version's entry and its date: refused without either, or with a date
# that is no date; the real tree is accepted.
echo "--- a version without a dated entry is refused"
for heading in "" "## 9.9.9" "## 9.9.9 (someday)" "## 9.9.9 (2026-13-45)" "## 9.9.8 (2026-01-02)"; do
  tree="$work/refuse"
  rm -rf "$tree"
  mkdir -p "$tree/gfx" "$tree/scripts"
  cp scripts/release.sh scripts/release_common.sh "$tree/scripts/"
  sed -e 's/^\(#define GFX_VERSION_MAJOR\) .*/\1 9/' -e 's/^\(#define GFX_VERSION_MINOR\) .*/\1 9/' \
    -e 's/^\(#define GFX_VERSION_PATCH\) .*/\1 9/' gfx/gfx.h >"$tree/gfx/gfx.h"
  printf '# Changelog\n\n%s\n\n- something\n' "$heading" >"$tree/CHANGELOG.md"
  if "$tree/scripts/release.sh" --check >"$work/log" 2>&1; then
    cat "$work/log"
    fail "version 9.9.9 was accepted under the heading '$heading'"
  fi
  grep -q "9\.9\.9" "$work/log" || { cat "$work/log"; fail "the refusal does not name the version"; }
done
scripts/release.sh --check

# Two releases, the second beside the first: the same files, the same bytes.
echo "--- two releases of one commit"
scripts/release.sh "$dist"
again=build/release-again
rm -rf "$again"
scripts/release.sh "$again" >"$work/again.log" 2>&1 || { cat "$work/again.log"; fail "the second release failed"; }
(cd "$dist" && ls) >"$work/first"
(cd "$again" && ls) >"$work/second"
diff "$work/first" "$work/second" || fail "the two releases made different files"
for f in $(cat "$work/first"); do
  cmp "$dist/$f" "$again/$f" || fail "$f differs between two releases of one commit"
done
echo "the same $(wc -l <"$work/first") files, byte for byte"
rm -rf "$again"

# Every kind the release promises is there.
version=$(scripts/release.sh --check | sed -n 's/^release: gfx \([0-9.]*\) .*/\1/p')
for f in "gfx-$version-win32.zip" "gfx-$version-win64.zip" "gfx-$version-py3-none-linux_x86_64.whl" \
  "libgfx1_${version}_amd64.deb" "libgfx-dev_${version}_amd64.deb" "libgfx-font1_${version}_amd64.deb" \
  "libgfx-font-dev_${version}_amd64.deb" "python3-gfx_${version}_all.deb"; do
  [ -s "$dist/$f" ] || fail "$f is not in $dist"
done
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"

scripts/release_deb_test.sh "$dist"
scripts/release_win_test.sh "$dist"

# The wheel in a fresh virtual environment (numpy from the system's, as
# there is no network), used from a folder of its own with nothing set that
# would point at another libgfx: both libraries come from the wheel.
echo "--- the wheel in a fresh virtual environment"
/usr/bin/python3 -m venv --system-site-packages "$work/venv"
"$work/venv/bin/python" -m pip install --quiet --no-index --no-deps --disable-pip-version-check \
  "$dist/gfx-$version-py3-none-linux_x86_64.whl"
mkdir "$work/run"
(cd "$work/run" && env -u GFX_LIBRARY -u GFX_FONT_LIBRARY -u LD_LIBRARY_PATH \
  "$work/venv/bin/python" - "$work/venv" "$version" <<'EOF'
import os, sys
import numpy as np
import gfx
from gfx import _library

venv, version = sys.argv[1], sys.argv[2]
here = os.path.dirname(gfx.__file__)
assert here.startswith(venv), f"gfx was imported from {here}"
assert gfx.__version__ == version, gfx.__version__
for name, path in (("libgfx", gfx.library_path), ("gfx_font", _library.font_path())):
    assert os.path.dirname(os.path.abspath(path)) == here, f"{name} came from {path}"
# A square filled and a word drawn: the library and gfx_font both work.
picture = np.zeros((40, 120), np.uint32)
surface = gfx.Surface(picture, color=0x00FF8040, mode=gfx.FILL)
surface.fill_rect(2, 3, 12, 13)
assert np.count_nonzero(picture) == 11 * 11, picture
assert picture[40 - 1 - 3, 2] == picture[40 - 1 - 13, 12] == 0x00FF8040, picture
font = gfx.Font.load("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 16)
before = int(np.count_nonzero(picture))
surface.text(font, "gfx", 20, 20)
assert np.count_nonzero(picture) > before + 20, "the text drew nothing"
licence = [f for f in os.listdir(os.path.join(os.path.dirname(here), f"gfx-{version}.dist-info"))
           if f.startswith("LICENSE")]
assert licence, "the wheel carries no licence"
print(f"wheel: gfx {version} from {here}, with {os.path.basename(gfx.library_path)} and "
      f"{os.path.basename(_library.font_path())} beside it; {licence[0]} in its dist-info")
EOF
) || fail "the installed wheel does not work on its own"
echo "release test: all passed"
