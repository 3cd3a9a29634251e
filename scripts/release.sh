#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes a release of the version that gfx/gfx.h names, into dist/ (or the
# folder given): the Debian packages (scripts/release_deb.sh), the Windows
# archives for 32- and 64-bit (scripts/release_win.sh), and the Python wheel,
# which carries libgfx.so.1 and libgfx_font.so.1; then SHA256SUMS over them.
# A version whose CHANGELOG.md entry ("## X.Y.Z (YYYY-MM-DD)") is missing or
# has no date is refused. SOURCE_DATE_EPOCH, when not set, is that date at
# 00:00 UTC, and every artefact takes its times from it: the same commit
# gives the same bytes.
# Usage: scripts/release.sh [--check] [OUT]
#   --check  only checks the version and its entry, and prints both
set -euo pipefail
cd "$(dirname "$0")/.."

check_only=
if [ "${1:-}" = --check ]; then
  check_only=1
  shift
fi
out=${1:-dist}

# shellcheck source=scripts/release_common.sh
. scripts/release_common.sh
release_date
echo "release: gfx $version of $day (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
[ -z "$check_only" ] || exit 0

scripts/setup.sh
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.deb "$out"/*.zip "$out"/*.whl "$out"/SHA256SUMS

scripts/release_deb.sh "$out"
scripts/release_win.sh "$out"

# The wheel, built from a copy of the files git tracks, always in the same
# folder, so that nothing of an earlier build or of the path goes into it.
# Debian's Python builds it, with its setuptools and wheel (no network).
stage=build/release/wheel
rm -rf "$stage"
mkdir -p "$stage/src"
git ls-files -z | xargs -0 cp --parents -t "$stage/src"
/usr/bin/python3 -m pip wheel --quiet --no-deps --no-build-isolation --no-cache-dir \
  --disable-pip-version-check "$stage/src/python" -w "$out" >"$stage/build.log" 2>&1 \
  || { cat "$stage/build.log"; echo "release: the wheel failed to build" >&2; exit 1; }
glibc=$(objdump -T "$stage"/src/python/build/native/libgfx.so.1 \
  "$stage"/src/python/build/native/gfx_font/libgfx_font.so.1 \
  | grep -o 'GLIBC_[0-9.]*' | sort -uV | tail -n 1)
echo "release: the wheel's libraries need ${glibc/_/ } or later"

(cd "$out" && sha256sum -- *.deb *.zip *.whl >SHA256SUMS)
echo "release: gfx $version in $out:"
(cd "$out" && ls -l -- *.deb *.zip *.whl SHA256SUMS | awk '{ printf "  %9d  %s\n", $5, $9 }')
