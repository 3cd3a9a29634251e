#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and tests every configuration: the default (SSE2), 32-bit x86 (the
# floor, MMX, also under QEMU's Pentium II and III models; and its SSE2 rung),
# AVX2 (when this processor has it), the portable fallback, the default
# under AddressSanitizer with UndefinedBehaviorSanitizer, the default under
# ThreadSanitizer, the checked build (GFX_CHECKED, Linux only: its death
# tests fork), the static library, gfx.dll for 32- and 64-bit Windows,
# cross-built and tested under wine, and AArch64 Linux on NEON (where its
# cross libraries and QEMU are installed), cross-built and tested under
# QEMU's user mode.
# Each configuration's folder is configured with its full flag set every
# time, and starts afresh when its cache was changed by anyone else (a
# folder configured by hand with another GFX_ISA is not tested as if it were
# the configuration it is named after).
# Usage: scripts/test.sh [configuration...]
# GFX_TEST_ROOT=folder puts the build folders elsewhere than build/;
# GFX_TEST_CONFIGURE_ONLY=1 stops after configuring them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
[ -n "${GFX_TEST_CONFIGURE_ONLY:-}" ] || scripts/lint.sh

root=${GFX_TEST_ROOT:-build}
mkdir -p "$root"
jobs=$(nproc)
configs=("$@")
if [ ${#configs[@]} -eq 0 ]; then
  configs=(default m32 m32sse2 portable sanitize tsan checked static win32 win64)
  grep -qw avx2 /proc/cpuinfo && configs+=(avx2)
  [ -e /usr/aarch64-linux-gnu/lib/libstdc++.so.6 ] && command -v qemu-aarch64 >/dev/null && configs+=(arm64)
fi

flags_for() {
  case "$1" in
    default)  echo "-DGFX_PYTHON_TESTS=ON" ;;
    m32)      echo "-DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux.cmake" ;;
    m32sse2)  echo "-DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux.cmake -DGFX_ISA=SSE2 -DGFX_BUILD_EXAMPLES=OFF" ;;
    avx2)     echo "-DGFX_ISA=AVX2 -DGFX_BUILD_EXAMPLES=OFF" ;;
    portable) echo "-DGFX_ISA=PORTABLE -DGFX_BUILD_EXAMPLES=OFF" ;;
    sanitize) echo "-DGFX_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGFX_PYTHON_TESTS=ON" ;;
    tsan)     echo "-DGFX_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGFX_BUILD_EXAMPLES=OFF" ;;
    checked)  echo "-DGFX_CHECKED=ON -DGFX_BUILD_EXAMPLES=OFF" ;;
    static)   echo "-DGFX_SHARED=OFF -DGFX_BUILD_EXAMPLES=OFF" ;;
    win32)    echo "-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DGFX_BUILD_EXAMPLES=OFF" ;;
    win64)    echo "-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DGFX_BUILD_EXAMPLES=OFF" ;;
    arm64)    echo "-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux.cmake -DGFX_ISA=NEON -DGFX_BUILD_EXAMPLES=OFF" ;;
    *) echo "unknown configuration $1" >&2; return 1 ;;
  esac
}

# The flags a folder was last configured with, and its cache as they left it.
stamp_of() { echo "$(flags_for "$1")"; sha256sum <"$2/CMakeCache.txt"; }

build_one() {
  local c=$1 dir="$root/$1" flags
  flags=$(flags_for "$c")
  if [ -e "$dir/CMakeCache.txt" ] && ! [ "$(stamp_of "$c" "$dir" 2>/dev/null)" = "$(cat "$dir.stamp" 2>/dev/null)" ]; then
    echo "$c: $dir was configured otherwise; starting it afresh"
    rm -rf "$dir" "$dir.stamp"
  fi
  # shellcheck disable=SC2086
  cmake -S . -B "$dir" -DGFX_WERROR=ON $flags >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; return 1; }
  stamp_of "$c" "$dir" >"$dir.stamp"
  [ -z "${GFX_TEST_CONFIGURE_ONLY:-}" ] || return 0
  cmake --build "$dir" >"$dir.build.log" 2>&1 || { cat "$dir.build.log"; return 1; }
}

# The configurations build side by side (GoogleTest's one large source file
# would otherwise serialise them), drawing on one pool of compile jobs, so
# that a machine with many cores does not run a full set per configuration
# at once and run out of memory: make's job server hands the slots out, and
# every configuration's own make takes them from it. The pool is the number
# of cores, or one job for each 1.5 GiB of free memory if that is fewer.
mem_kib=$(sed -n 's/^MemAvailable: *\([0-9]*\) kB/\1/p' /proc/meminfo)
by_mem=$(( ${mem_kib:-0} / 1572864 ))
[ "$by_mem" -ge 1 ] || by_mem=1
[ "$jobs" -le "$by_mem" ] || jobs=$by_mem
export root
export -f build_one flags_for stamp_of
plan=$(mktemp)
trap 'rm -f "$plan"' EXIT
{
  echo "SHELL := $(command -v bash)"
  echo ".PHONY: all ${configs[*]}"
  echo "all: ${configs[*]}"
  for c in "${configs[@]}"; do
    printf '%s:\n\t+@build_one %s || { echo "build of %s failed"; exit 1; }\n' "$c" "$c" "$c"
  done
} >"$plan"
make -s -k -j "$jobs" -f "$plan" all || exit 1
[ -z "${GFX_TEST_CONFIGURE_ONLY:-}" ] || exit 0

passed=0 failed=0 bad=()
for c in "${configs[@]}"; do
  dir="$root/$c"
  echo "=== $c ==="
  log="$dir.ctest.log"
  if (cd "$dir" && ctest -j "$jobs" --output-on-failure) >"$log" 2>&1; then :; else bad+=("$c"); fi
  tail -n 3 "$log" | sed '/^$/d'
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -1)
  nfail=$(sed -n 's/.*, \([0-9]*\) tests failed out of.*/\1/p' "$log" | tail -1)
  total=${total:-0} nfail=${nfail:-0}
  passed=$((passed + total - nfail)) failed=$((failed + nfail))
done

if [ ${#bad[@]} -gt 0 ]; then
  for c in "${bad[@]}"; do echo "--- failures in $c ---"; grep -E "Failed|\*\*\*" "$root/$c.ctest.log" || true; done
fi
echo "all configurations: ${configs[*]}"
echo "$passed passed, $failed failed"
[ ${#bad[@]} -eq 0 ]
