#!/usr/bin/env bash
# Builds and tests every configuration: the default (SSE2), 32-bit x86,
# AVX2 (when this processor has it), the portable fallback, the default
# under AddressSanitizer with UndefinedBehaviorSanitizer, the default under
# ThreadSanitizer, the checked build (GFX_CHECKED, Linux only: its death
# tests fork), and gfx.dll for 32- and 64-bit Windows, cross-built and
# tested under wine.
# Usage: scripts/test.sh [configuration...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/lint.sh

mkdir -p build
jobs=$(nproc)
configs=("$@")
if [ ${#configs[@]} -eq 0 ]; then
  configs=(default m32 portable sanitize tsan checked win32 win64)
  grep -qw avx2 /proc/cpuinfo && configs+=(avx2)
fi

flags_for() {
  case "$1" in
    default)  echo "" ;;
    m32)      echo "-DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux.cmake -DGFX_BUILD_EXAMPLES=OFF -DGFX_X11_TESTS=OFF" ;;
    avx2)     echo "-DGFX_ISA=AVX2 -DGFX_BUILD_EXAMPLES=OFF" ;;
    portable) echo "-DGFX_ISA=PORTABLE -DGFX_BUILD_EXAMPLES=OFF" ;;
    sanitize) echo "-DGFX_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo" ;;
    tsan)     echo "-DGFX_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGFX_BUILD_EXAMPLES=OFF" ;;
    checked)  echo "-DGFX_CHECKED=ON -DGFX_BUILD_EXAMPLES=OFF" ;;
    win32)    echo "-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DGFX_BUILD_EXAMPLES=OFF" ;;
    win64)    echo "-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake -DGFX_BUILD_EXAMPLES=OFF" ;;
    *) echo "unknown configuration $1" >&2; return 1 ;;
  esac
}

build_one() {
  local c=$1 dir="build/$1"
  # shellcheck disable=SC2046
  cmake -S . -B "$dir" -DGFX_WERROR=ON $(flags_for "$c") >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs" >"$dir.build.log" 2>&1 || { cat "$dir.build.log"; return 1; }
}

# The configurations build side by side (GoogleTest's one large source file
# would otherwise serialise them), then test one after the other.
pids=()
for c in "${configs[@]}"; do
  build_one "$c" &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || { echo "build of ${configs[$i]} failed"; exit 1; }
done

passed=0 failed=0 bad=()
for c in "${configs[@]}"; do
  dir="build/$c"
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
  for c in "${bad[@]}"; do echo "--- failures in $c ---"; grep -E "Failed|\*\*\*" "build/$c.ctest.log" || true; done
fi
echo "all configurations: ${configs[*]}"
echo "$passed passed, $failed failed"
[ ${#bad[@]} -eq 0 ]
