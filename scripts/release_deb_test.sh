#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the five Debian packages that scripts/release_deb.sh built into
# a fresh Debian bookworm root (mmdebstrap, from deb.debian.org) and uses
# them there as a user of the distribution would: tests/consumer through
# find_package(gfx COMPONENTS font), through pkg-config (shared, and static
# against libgfx.a), find_package(gfx) with libgfx-font-dev removed again,
# and the Python package under the system's Python, checked to load the
# system's libgfx.so.1 and libgfx_font.so.1. The root is removed at the end.
# Run as root, with network access.
# Usage: scripts/release_deb_test.sh DIST   (the folder with the .deb files)
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 DIST" >&2
  exit 2
fi
dist=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
scripts/setup.sh

# shellcheck source=scripts/release_common.sh
. scripts/release_common.sh
release_version
release_debs "$dist"
for deb in "${debs[@]}"; do
  [ -f "$deb" ] || { echo "release test: no $deb" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # apt's download user reaches the root's folders
mkdir "$work/gfx"
cp "${debs[@]}" "$work/gfx/"
cp -r tests/consumer "$work/gfx/consumer"
cat >"$work/gfx/check.sh" <<'END'
#!/bin/bash
# Inside the root: install the packages, then use them.
set -euo pipefail
cd /opt/gfx
version=$1
export DEBIAN_FRONTEND=noninteractive
step() { echo "--- $*"; "$@"; }
step apt-get install -y -qq ./*.deb >apt.log || { cat apt.log; exit 1; }
triplet=$(gcc -print-multiarch)
libdir=/usr/lib/$triplet

step cmake -S consumer -B find -DGFX_WITH_FONT=ON >find.log || { cat find.log; exit 1; }
step cmake --build find >/dev/null
step ctest --test-dir find --output-on-failure

[ "$(pkg-config --modversion gfx)" = "$version" ] && [ "$(pkg-config --modversion gfx_font)" = "$version" ]
# shellcheck disable=SC2046
step cc -std=c99 -Wall -Werror -o pc consumer/consumer.c $(pkg-config --cflags --libs gfx)
step ./pc "$version"
# shellcheck disable=SC2046
step cc -std=c99 -Wall -Werror -o pc-font consumer/font_consumer.c $(pkg-config --cflags --libs gfx_font)
step ./pc-font
# libgfx.a, with what pkg-config --static adds for it.
libs=$(pkg-config --static --libs gfx)
# shellcheck disable=SC2046
step cc -std=c99 -Wall -Werror -o pc-static consumer/consumer.c $(pkg-config --cflags gfx) \
  ${libs/-lgfx/-l:libgfx.a}
if readelf -d pc-static | grep -q 'NEEDED.*libgfx'; then
  echo "the static link needs libgfx.so" >&2
  exit 1
fi
step ./pc-static "$version"

# The system's Python, the system's libraries.
step python3 - "$libdir" <<'PY'
import sys
import numpy as np
import gfx
import gfx._library as library

a = gfx.zeros((3, 5))
gfx.add_value(a, 0x01020304)
gfx.add_value(a[1:, 2:], 0xFF01FF01)
assert a[2, 4] == 0xFF03FF05 and a[0, 4] == a[2, 1] == 0x01020304, a
assert int(np.count_nonzero(a == 0xFF03FF05)) == 6, a
library.font_library()
with open("/proc/self/maps") as maps:
    loaded = {line.split()[-1] for line in maps if "libgfx" in line}
want = {sys.argv[1] + "/libgfx.so." + gfx.__version__, sys.argv[1] + "/libgfx_font.so." + gfx.__version__}
assert loaded == want, loaded
assert gfx.__file__.startswith("/usr/lib/python3/dist-packages/"), gfx.__file__
print("gfx", gfx.__version__, "from", ", ".join(sorted(loaded)))
PY

# Without libgfx-font-dev: gfx alone is found, the font component is not.
step apt-get remove -y -qq libgfx-font-dev >apt.log || { cat apt.log; exit 1; }
step cmake -S consumer -B find-plain >find.log || { cat find.log; exit 1; }
step cmake --build find-plain >/dev/null
step ctest --test-dir find-plain --output-on-failure
echo "--- find_package(gfx COMPONENTS font) is refused"
if cmake -S consumer -B find-font -DGFX_WITH_FONT=ON >find.log 2>&1; then
  cat find.log
  echo "find_package(gfx COMPONENTS font) accepted without libgfx-font-dev" >&2
  exit 1
fi
grep -q 'font component (gfx::gfx_font) is not installed' find.log || { cat find.log; exit 1; }
echo "release test: passed"
END

echo "release test: a bookworm root with gcc, cmake and pkg-config, and the packages of gfx $version"
# shellcheck disable=SC2016
mmdebstrap --variant=apt --include=gcc,libc6-dev,cmake,make,pkg-config \
  --customize-hook="copy-in $work/gfx /opt" \
  --customize-hook="chroot \"\$1\" bash /opt/gfx/check.sh $version" \
  bookworm "$work/root" http://deb.debian.org/debian
