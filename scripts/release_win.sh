#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Windows release archives gfx-VERSION-win32.zip (the 32-bit
# floor gfx.dll, and the SSE2 one in bin/sse2/) and gfx-VERSION-win64.zip
# (its SSE2 gfx.dll), each with the MinGW import library libgfx.dll.a, an
# MSVC-style gfx.lib made from gfx/gfx.def by llvm-dlltool, the header,
# gfx.def, the licence, the changelog, the reference and a README made from
# packaging/windows/README.txt. The DLLs are Release builds of the library
# alone, each in a fresh folder under build/release/.
# The archives are reproducible: the DLLs carry no link timestamp, the
# import libraries' members none either, and every zip entry has the date
# SOURCE_DATE_EPOCH (from the environment, else the day of this version's
# changelog entry at 00:00 UTC) and fixed permissions, in sorted order.
# Usage: scripts/release_win.sh OUT   (OUT is made if missing)
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 OUT" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
scripts/setup.sh

# shellcheck source=scripts/release_common.sh
. scripts/release_common.sh
release_date

# The compiler and linker flags are the project's alone: none from the
# environment.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6
root=build/release
mkdir -p "$root"

# One DLL: a fresh Release build of the library alone. The link timestamp
# is left out through the cache, so the test builds link as they always do.
build() {
  local dir=$root/$1 toolchain=$2 isa=$3
  echo "release: building $dir (GFX_ISA=$isa)"
  rm -rf "$dir"
  if ! { cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DGFX_ISA="$isa" -DGFX_BUILD_TESTS=OFF -DGFX_BUILD_EXAMPLES=OFF \
    -DGFX_BUILD_FONT=OFF -DCMAKE_SHARED_LINKER_FLAGS=-Wl,--no-insert-timestamp \
    && cmake --build "$dir" -j "$jobs"; } >"$dir.log" 2>&1; then
    cat "$dir.log"
    echo "release: the build in $dir failed" >&2
    exit 1
  fi
}
build win32 mingw-i686 MMX
build win32-sse2 mingw-i686 SSE2
build win64 mingw-x86_64 SSE2

# Everything of one archive under gfx-VERSION-PLATFORM/, then the zip.
pack() {
  local platform=$1 machine=$2 dir=$3 title=$4 top stage
  top=gfx-$version-$platform
  stage=$root/stage-$platform
  rm -rf "$stage"
  mkdir -p "$stage/$top/bin" "$stage/$top/lib" "$stage/$top/include/gfx"
  cp "$root/$dir/bin/gfx.dll" "$stage/$top/bin/"
  if [ "$platform" = win32 ]; then
    mkdir "$stage/$top/bin/sse2"
    cp "$root/win32-sse2/bin/gfx.dll" "$stage/$top/bin/sse2/"
  fi
  cp "$root/$dir/libgfx.dll.a" gfx/gfx.def "$stage/$top/lib/"
  # For i386 llvm-dlltool gives each plain C name the leading underscore
  # that an MSVC-style compiler puts on a cdecl function's symbol.
  llvm-dlltool -m "$machine" -d gfx/gfx.def -l "$stage/$top/lib/gfx.lib"
  cp gfx/gfx.h "$stage/$top/include/gfx/"
  cp LICENSE CHANGELOG.md docs/API.md "$stage/$top/"
  /usr/bin/python3 - "$stage" "$top" "$out/$top.zip" "$platform" "$title" "$version" <<'EOF'
import os, sys, time, zipfile

stage, top, dest, platform, title, version = sys.argv[1:7]
# The README: lines marked [win32] or [win64] belong to that archive alone.
lines = []
for line in open("packaging/windows/README.txt", encoding="utf-8"):
    for mark in ("[win32] ", "[win64] "):
        if line.startswith(mark):
            if mark[1:6] != platform:
                line = None
            else:
                line = line[len(mark):]
            break
    if line is None:
        continue
    line = line.replace("@VERSION@", version).replace("@PLATFORM@", title)
    if line.rstrip("\n") == "===":
        line = "=" * len(lines[-1].rstrip("\n")) + "\n"
    lines.append(line)
with open(os.path.join(stage, top, "README.txt"), "w", encoding="utf-8", newline="\n") as f:
    f.writelines(lines)

# Zip dates start in 1980; they have no time zone, and UTC is taken.
stamp = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
names = []
for folder, _, files in os.walk(os.path.join(stage, top)):
    rel = os.path.relpath(folder, stage)
    names.append(rel + "/")
    names += [os.path.join(rel, name) for name in files]
with zipfile.ZipFile(dest + ".part", "w") as z:
    for name in sorted(names):
        info = zipfile.ZipInfo(name, stamp)
        info.create_system = 3  # Unix, so that the permissions below count
        if name.endswith("/"):
            info.external_attr = 0o40755 << 16 | 0x10
            z.writestr(info, b"")
        else:
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(stage, name), "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
os.replace(dest + ".part", dest)
EOF
  echo "release: $out/$top.zip ($(stat -c %s "$out/$top.zip") bytes)"
}
pack win32 i386 win32 "32-bit Windows (x86)"
pack win64 i386:x86-64 win64 "64-bit Windows (x86-64)"
