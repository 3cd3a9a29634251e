# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# What the release scripts share; sourced from the top of the source tree.

# release_version: sets `version` from gfx/gfx.h, the one place it is
# written, or fails.
release_version() {
  version=$(sed -nE 's/^#define GFX_VERSION_(MAJOR|MINOR|PATCH) +([0-9]+)$/\2/p' gfx/gfx.h | paste -sd.)
  if ! [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
    echo "release: gfx/gfx.h does not give a version (GFX_VERSION_MAJOR, _MINOR, _PATCH)" >&2
    return 1
  fi
}

# release_date: release_version, then `day`, the date of the version's entry
# in CHANGELOG.md ("## X.Y.Z (YYYY-MM-DD)"), and SOURCE_DATE_EPOCH, exported:
# the environment's, else that day at 00:00 UTC. A version without an
# entry, or whose entry has no real date, is refused.
release_date() {
  release_version || return 1
  local entry
  entry=$(grep -E "^## ${version//./\\.}( |$)" CHANGELOG.md || true)
  if [ -z "$entry" ]; then
    echo "release: CHANGELOG.md has no entry for $version" >&2
    return 1
  fi
  day=$(sed -n 's/^## [0-9.]* (\([0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\))$/\1/p' <<<"$entry")
  if [ -z "$day" ] || [ "$(wc -l <<<"$entry")" -ne 1 ] || ! date -u -d "$day" +%s >/dev/null 2>&1; then
    echo "release: the CHANGELOG.md entry '$entry' has no date (## $version (YYYY-MM-DD))" >&2
    return 1
  fi
  SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(date -u -d "$day" +%s)}
  if ! [[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]]; then
    echo "release: SOURCE_DATE_EPOCH is not a number of seconds" >&2
    return 1
  fi
  export SOURCE_DATE_EPOCH
}

# release_debs FOLDER: sets the array `debs` to the five Debian packages'
# files of `version` in FOLDER, for this machine's architecture.
release_debs() {
  local arch p
  arch=$(dpkg --print-architecture)
  debs=()
  for p in libgfx1 libgfx-dev libgfx-font1 libgfx-font-dev; do
    debs+=("$1/${p}_${version}_$arch.deb")
  done
  debs+=("$1/python3-gfx_${version}_all.deb")
}
