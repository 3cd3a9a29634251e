#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds gfx's Debian packages (libgfx1, libgfx-dev, libgfx-font1,
# libgfx-font-dev, python3-gfx) from the files git tracks, as they are in
# the working tree, copied to build/release/deb/; copies the five .deb files
# into OUT and checks them with lintian, whose errors fail the script and
# whose warnings are printed. debian/changelog is written for the build:
# the version of gfx/gfx.h, dated by that version's entry in CHANGELOG.md,
# signed by debian/control's maintainer. SOURCE_DATE_EPOCH is taken from
# the environment, else that date at 00:00 UTC; with the same one, two runs
# from the same files give the same packages. DEB_BUILD_OPTIONS is passed
# on (nocheck skips the build's check), with noddebs added.
# Usage: scripts/release_deb.sh OUT
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 OUT" >&2
  exit 2
fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
scripts/setup.sh

# shellcheck source=scripts/release_common.sh
. scripts/release_common.sh
release_date
maintainer=$(sed -n 's/^Maintainer: *//p' debian/control)
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }noddebs"
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6

# The tracked files as they are now (a tracked file deleted from the
# working tree is left out).
release=$(pwd)/build/release/deb
src="$release/gfx-$version"
rm -rf "$release"
mkdir -p "$src"
git ls-files -z | while IFS= read -r -d '' f; do
  [ -e "$f" ] || [ -L "$f" ] && printf '%s\0' "$f"
done | tar --null -T - -cf - | tar -xf - -C "$src"
cat >"$src/debian/changelog" <<END
gfx ($version) unstable; urgency=medium

  * gfx $version: the changes are listed in CHANGELOG.md
    (/usr/share/doc/libgfx-dev/CHANGELOG.md.gz).

 -- $maintainer  $(date -u -R -d "$day")
END

echo "release: building gfx $version for $arch (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
# The system's tools only: a Python or compiler of the user's own earlier on
# PATH must not build the packages.
if ! (cd "$src" && PATH=/usr/sbin:/usr/bin:/sbin:/bin dpkg-buildpackage -us -uc -b -j"$jobs") \
  >"$release/build.log" 2>&1; then
  tail -n 80 "$release/build.log"
  echo "release: dpkg-buildpackage failed (the whole log: build/release/deb/build.log)" >&2
  exit 1
fi

release_debs "$release"
for deb in "${debs[@]}"; do
  [ -f "$deb" ] || { echo "release: $(basename "$deb") was not built" >&2; exit 1; }
done
# The Python package loads the system's library and carries none.
if dpkg-deb -c "$release/python3-gfx_${version}_all.deb" | grep -E '\.(so|dll)(\.|$)'; then
  echo "release: python3-gfx carries a library (above)" >&2
  exit 1
fi

echo "release: lintian"
lintian --fail-on error "$release/gfx_${version}_$arch.changes"
for deb in "${debs[@]}"; do
  cp "$deb" "$out/"
  echo "release: $out/$(basename "$deb") ($(stat -c %s "$deb") bytes)"
done
