#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the Windows release archives that scripts/release_win.sh wrote to
# DIST, as a user would: unpacks both into a temporary folder; checks that
# each README lists exactly the archive's files and gives the header's
# version; compiles the header with clang in MSVC mode, 32- and 64-bit, as
# C89, C99 and C++; links tests/msvc_host.c with clang in MSVC mode and
# lld-link against gfx.lib and KERNEL32 alone (and with MinGW-w64 gcc against
# libgfx.dll.a, as the README says) and runs it under wine beside the 32-bit
# floor gfx.dll, the 32-bit SSE2 one and the 64-bit one; links a program that
# takes every export in gfx.def, so that each name must resolve from gfx.lib
# and then from the DLL; and checks from the disassembly that the floor DLL
# keeps to the floor's instructions and the SSE2 one uses SSE2.
# Usage: scripts/release_win_test.sh DIST
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIST" >&2; exit 2; }
dist=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."
scripts/setup.sh
src=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "release test: $*" >&2
  exit 1
}
# Runs a command quietly; on failure shows its output and stops.
step() {
  if ! "$@" >"$work/log" 2>&1; then
    cat "$work/log"
    fail "failed: $*"
  fi
}

part() { sed -n "s/^#define GFX_VERSION_$1 \([0-9][0-9]*\)\$/\1/p" "$2"; }
version=$(part MAJOR gfx/gfx.h).$(part MINOR gfx/gfx.h).$(part PATCH gfx/gfx.h)

# Unpacked with Python's zipfile, which checks every member's CRC and
# refuses names that would land outside the folder.
for platform in win32 win64; do
  zip=$dist/gfx-$version-$platform.zip
  [ -f "$zip" ] || fail "no $zip"
  step python3 - "$zip" "$work" "gfx-$version-$platform/" <<'EOF'
import sys, zipfile
path, dest, top = sys.argv[1:4]
with zipfile.ZipFile(path) as z:
    bad = z.testzip()
    if bad:
        sys.exit(f"{path}: {bad} is damaged")
    for name in z.namelist():
        if not name.startswith(top) or ".." in name.split("/"):
            sys.exit(f"{path}: {name} is not inside {top}")
    z.extractall(dest)
EOF
done
w32=$work/gfx-$version-win32
w64=$work/gfx-$version-win64

# Each README lists the archive's files (lines indented by two spaces that
# start with a path), no more and no fewer, and names the version of the
# header beside it.
for top in "$w32" "$w64"; do
  name=$(basename "$top")
  [ -f "$top/README.txt" ] || fail "$name has no README.txt"
  listed=$(sed -n 's/^  \([A-Za-z0-9_./-]*[A-Za-z0-9_]\)  .*/\1/p' "$top/README.txt" | sort)
  held=$(cd "$top" && find . -type f ! -name README.txt | sed 's|^\./||' | sort)
  [ "$listed" = "$held" ] || {
    diff <(echo "$listed") <(echo "$held") || true
    fail "$name: the README's list of files (<) is not the archive's (>)"
  }
  h=$top/include/gfx/gfx.h
  v=$(part MAJOR "$h").$(part MINOR "$h").$(part PATCH "$h")
  [ "$v" = "$version" ] || fail "$name holds the header of version $v"
  head -n 1 "$top/README.txt" | grep -q "^gfx $version " || fail "$name: the README's title does not give version $version"
done
grep -q 'SSE2, which is the floor of every x86-64' "$w64/README.txt" \
  || fail "the win64 README does not say that SSE2 is the floor of every x86-64 processor"
grep -q 'bin/sse2/gfx.dll instead when .*Pentium 4 / Athlon 64' "$w32/README.txt" \
  || fail "the win32 README does not say when to ship the SSE2 DLL"
echo "archives: $(basename "$w32").zip and $(basename "$w64").zip unpacked, READMEs list their files"

# The header as MSVC-mode compilers see it: no Windows SDK or MSVC headers
# here, so <stdint.h> is clang's own.
for target in i686-pc-windows-msvc x86_64-pc-windows-msvc; do
  include=$w32/include
  [ "$target" = x86_64-pc-windows-msvc ] && include=$w64/include
  for lang in "c -std=c89" "c -std=c99" "c++ -std=c++98" "c++ -std=c++17"; do
    # shellcheck disable=SC2086
    if ! echo '#include <gfx/gfx.h>' | clang -fsyntax-only --target=$target -x $lang \
      -pedantic-errors -Wall -Wextra -Werror -I"$include" - >"$work/log" 2>&1; then
      cat "$work/log"
      fail "the header does not compile for $target as ${lang#* -std=}"
    fi
    echo "header, $target, ${lang#* -std=} -pedantic-errors -Wall -Wextra -Werror: ok"
  done
done

# KERNEL32's three functions that the host calls, in an import library of
# their own: 32-bit symbols carry stdcall's @bytes, the DLL's names do not.
printf 'LIBRARY KERNEL32.dll\nEXPORTS\n  GetStdHandle@4\n  WriteFile@20\n  ExitProcess@4\n' >"$work/k32-32.def"
sed 's/@[0-9]*$//' "$work/k32-32.def" >"$work/k32-64.def"
step llvm-dlltool -m i386 -k -d "$work/k32-32.def" -l "$work/kernel32-32.lib"
step llvm-dlltool -m i386:x86-64 -d "$work/k32-64.def" -l "$work/kernel32-64.lib"

# A program that takes the address of every export gfx.def names, through
# the header's declarations.
{
  echo '#include <gfx/gfx.h>'
  echo '__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);'
  echo 'typedef void (*any)(void);'
  echo 'static any volatile every[] = {'
  sed -n 's/^  \(GFX[A-Za-z0-9]*\)$/  (any)\1,/p' "$w32/lib/gfx.def"
  echo '};'
  echo 'void host_start(void) {'
  echo '  unsigned i, n = 0;'
  echo '  for (i = 0; i < sizeof every / sizeof every[0]; i++) n += every[i] != 0;'
  echo '  ExitProcess(n == sizeof every / sizeof every[0] ? 0 : 1);'
  echo '}'
} >"$work/every_export.c"
exports=$(grep -c '(any)GFX' "$work/every_export.c")
[ "$exports" -eq 43 ] || fail "gfx.def names $exports exports, not 43"

# Freestanding: no C runtime, so no stack protector and an entry point of
# its own.
cflags=(-std=c89 -O2 -ffreestanding -fno-stack-protector -pedantic-errors -Wall -Wextra -Werror)
link_msvc() { # BITS ARCHIVE OUT SOURCE
  local target=i686-pc-windows-msvc
  [ "$1" = 64 ] && target=x86_64-pc-windows-msvc
  step clang --target=$target "${cflags[@]}" -I"$2/include" -c "$4" -o "$3.obj"
  step lld-link /nologo /nodefaultlib /subsystem:console /entry:host_start "/out:$3" "$3.obj" \
    "$2/lib/gfx.lib" "$work/kernel32-$1.lib"
}
mkdir "$work/exe"
link_msvc 32 "$w32" "$work/exe/msvc32.exe" tests/msvc_host.c
link_msvc 64 "$w64" "$work/exe/msvc64.exe" tests/msvc_host.c
link_msvc 32 "$w32" "$work/exe/every32.exe" "$work/every_export.c"
link_msvc 64 "$w64" "$work/exe/every64.exe" "$work/every_export.c"
# MinGW-w64 as the README says: -Llib -lgfx finds libgfx.dll.a.
step i686-w64-mingw32-gcc "${cflags[@]}" -nostdlib -Wl,-e,_host_start -I"$w32/include" \
  -o "$work/exe/mingw32.exe" tests/msvc_host.c -L"$w32/lib" -lgfx -lkernel32
step x86_64-w64-mingw32-gcc "${cflags[@]}" -nostdlib -Wl,-e,host_start -I"$w64/include" \
  -o "$work/exe/mingw64.exe" tests/msvc_host.c -L"$w64/lib" -lgfx -lkernel32
for exe in msvc32 mingw32 every32 msvc64 mingw64 every64; do
  step x86_64-w64-mingw32-objdump -p "$work/exe/$exe.exe"
  grep -q 'DLL Name: gfx.dll' "$work/log" || fail "$exe.exe does not import gfx.dll"
done

# Each program in a folder of its own with the DLL beside it, as shipped.
run() { # NAME EXE DLL
  local dir=$work/run/$1 status=0
  mkdir -p "$dir"
  cp "$work/exe/$2.exe" "$3" "$dir/"
  (cd "$dir" && "$src/scripts/wine-run.sh" "$work/wineprefix" "./$2.exe") >"$dir.out" 2>"$dir.err" \
    || status=$?
  tr -d '\r' <"$dir.out" >"$dir.txt"
  if [ "$status" -ne 0 ]; then
    cat "$dir.txt" "$dir.err"
    fail "$1: $2.exe exited with $status"
  fi
}
echo "wine: running the programs, in a prefix made for them"
run msvc32-floor msvc32 "$w32/bin/gfx.dll"
run msvc32-sse2 msvc32 "$w32/bin/sse2/gfx.dll"
run msvc64 msvc64 "$w64/bin/gfx.dll"
run mingw32-floor mingw32 "$w32/bin/gfx.dll"
run mingw64 mingw64 "$w64/bin/gfx.dll"
run every32-floor every32 "$w32/bin/gfx.dll"
run every32-sse2 every32 "$w32/bin/sse2/gfx.dll"
run every64 every64 "$w64/bin/gfx.dll"
for r in msvc32-floor msvc32-sse2 msvc64 mingw32-floor mingw64; do
  [ "$(tail -n 1 "$work/run/$r.txt")" = "host: ok" ] || {
    cat "$work/run/$r.txt"
    fail "$r: the host did not end with 'host: ok'"
  }
done
echo "--- the host (clang, MSVC mode, lld-link, gfx.lib), win32 floor gfx.dll:"
cat "$work/run/msvc32-floor.txt"
for r in msvc32-floor msvc32-sse2 msvc64 mingw32-floor mingw64; do
  cmp -s "$work/run/$r.txt" "$work/run/msvc32-floor.txt" || fail "$r printed another picture"
  echo "host, $r: ok"
done
echo "every export of gfx.def ($exports) linked through gfx.lib and loaded from each gfx.dll: ok"

# The floor DLL holds the floor's instructions only, the SSE2 one SSE2's.
step python3 scripts/floor_check.py --no-cmov --objdump i686-w64-mingw32-objdump "$w32/bin/gfx.dll"
sed 's/^floor check: [^:]*: /floor check, win32 bin\/gfx.dll: /' "$work/log"
step i686-w64-mingw32-objdump -d "$w32/bin/sse2/gfx.dll"
grep -q '%xmm' "$work/log" || fail "win32 bin/sse2/gfx.dll has no SSE2 instruction"
echo "win32 bin/sse2/gfx.dll uses the XMM registers: ok"
echo "release test: passed"
