#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs gfx, shared and static, into temporary prefixes and builds a small
# outside C program (tests/consumer) against each, three ways:
# find_package(gfx 1 CONFIG) with gfx::gfx (and, with COMPONENTS font,
# gfx::gfx_font), pkg-config (gfx and gfx_font), and add_subdirectory
# from a parent that has none of the optional packages. The installed trees
# are moved before they are used, so nothing may point at the prefix they
# were installed to. A request for version 2 must be refused. examples/hello.c
# is built with the README's pkg-config line.
# Usage: scripts/package_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
src=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=$(nproc)
log="$work/log"

step() {
  echo "--- $*"
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    echo "package test: failed: $*" >&2
    exit 1
  fi
}

# What a machine without the optional packages would find.
no_optional=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON -DCMAKE_DISABLE_FIND_PACKAGE_Freetype=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DGFX_XCB=OFF -DGFX_GTEST_SOURCE=/nonexistent)

for kind in shared static; do
  shared=ON
  [ "$kind" = static ] && shared=OFF
  step cmake -S . -B "$work/build-$kind" -DGFX_SHARED=$shared -DGFX_BUILD_TESTS=OFF \
    -DGFX_BUILD_EXAMPLES=OFF
  step cmake --build "$work/build-$kind" -j "$jobs"
  step cmake --install "$work/build-$kind" --prefix "$work/installed-$kind"
  mv "$work/installed-$kind" "$work/$kind"
  prefix="$work/$kind"
  # The licence and the documents go with the library.
  for doc in LICENSE README.md CHANGELOG.md API.md; do
    [ -f "$prefix/share/doc/gfx/$doc" ] || { echo "package test: $doc is not installed" >&2; exit 1; }
  done
  libdir=$(dirname "$(dirname "$(find "$prefix" -name gfx.pc)")")
  export PKG_CONFIG_PATH="$libdir/pkgconfig"
  version=$(pkg-config --modversion gfx)

  # find_package, and a version it must refuse.
  step cmake -S tests/consumer -B "$work/find-$kind" -DCMAKE_PREFIX_PATH="$prefix" -DGFX_WITH_FONT=ON
  step cmake --build "$work/find-$kind"
  step ctest --test-dir "$work/find-$kind" --output-on-failure
  echo "--- find_package(gfx 2 CONFIG) is refused"
  if cmake -S tests/consumer -B "$work/find2-$kind" -DCMAKE_PREFIX_PATH="$prefix" \
    -DGFX_REQUEST=2 >"$log" 2>&1; then
    cat "$log"
    echo "package test: find_package(gfx 2) accepted gfx $version" >&2
    exit 1
  fi
  grep -q "gfxConfig.cmake, version: $version" "$log" || { cat "$log"; exit 1; }

  # pkg-config, the consumer and the README's first program.
  static=()
  [ "$kind" = static ] && static=(--static)
  # shellcheck disable=SC2046
  step cc -std=c99 -Wall -Wextra -Werror -o "$work/pc-$kind" tests/consumer/consumer.c \
    $(pkg-config --cflags --libs "${static[@]}" gfx)
  step env LD_LIBRARY_PATH="$libdir" "$work/pc-$kind" "$version"
  [ "$(pkg-config --modversion gfx_font)" = "$version" ] || { echo "package test: gfx_font.pc" >&2; exit 1; }
  # shellcheck disable=SC2046
  step cc -std=c99 -Wall -Wextra -Werror -o "$work/pc-font-$kind" tests/consumer/font_consumer.c \
    $(pkg-config --cflags --libs gfx_font)
  step env LD_LIBRARY_PATH="$libdir" "$work/pc-font-$kind"
  # shellcheck disable=SC2046
  step cc -std=c99 -o "$work/hello-$kind" examples/hello.c $(pkg-config --cflags --libs "${static[@]}" gfx)
  (cd "$work" && step env LD_LIBRARY_PATH="$libdir" "$work/hello-$kind" "hello-$kind.ppm")
  head -c 2 "$work/hello-$kind.ppm" | grep -q P6
  unset PKG_CONFIG_PATH

  # add_subdirectory, from a parent with no build type and no optional package.
  step cmake -S tests/consumer -B "$work/sub-$kind" -DGFX_ROUTE=subdirectory -DGFX_SOURCE="$src" \
    -DGFX_SHARED=$shared -DGFX_EXPECT_VERSION="$version" "${no_optional[@]}"
  step cmake --build "$work/sub-$kind" -j "$jobs"
  step ctest --test-dir "$work/sub-$kind" --output-on-failure
done

# gfx itself configures with none of the optional packages and its
# defaults: each part that needs one is left out with one line that says so.
step cmake -S . -B "$work/bare" "${no_optional[@]}"
for part in "GoogleTest not found" "FreeType not found"; do
  grep -q "^-- gfx: $part" "$log" || { cat "$log"; echo "package test: no line for: $part" >&2; exit 1; }
done
step cmake --build "$work/bare" -j "$jobs"
echo "package test: passed"
