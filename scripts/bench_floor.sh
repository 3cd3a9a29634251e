#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The 32-bit floor's benchmark (bench/floor_bench.cpp): builds the floor
# (GFX_ISA=MMX, the 32-bit default) with gfx_floor_bench in
# build/bench-floor-mmx and the SSE2 rung's library alone in
# build/bench-floor-sse2, runs every comparison in one run of the program,
# pixman on its MMX code (PIXMAN_DISABLE="sse2 ssse3"), and prints the
# table: row, size, ours, peer (pixman MMX, the SSE2 rung, or the wide path
# against the plain one), each the median of the repetitions in pixels per
# second, and ratio = ours / peer (above 1: ours is faster) with its target.
# The table is also written as summary.txt and summary.csv beside
# results.json in build/bench-floor-mmx/floor.
#
# Usage: scripts/bench_floor.sh [benchmark filter regex]
#        scripts/bench_floor.sh --smoke          every row once at 64x64: a check that it runs
#        scripts/bench_floor.sh --check-pixman   which code pixman runs: its speed with and
#                                                without PIXMAN_DISABLE, and the registers of its
#                                                hottest loop under perf
# Environment: GFX_BENCH_CPU (a core to pin the run to with taskset),
# GFX_BENCH_REPS (3), GFX_BENCH_MIN_TIME (0.2 seconds), GFX_BENCH_JOBS
# (build jobs, nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/bench_common.sh
source scripts/bench_common.sh

mode=run filter=.
case "${1:-}" in
  --smoke | --check-pixman) mode=${1#--} ;;
  -h | --help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  "") ;;
  *) filter=$1 ;;
esac

# What the floor build and its peers need: the 32-bit compiler, and Google
# Benchmark and pixman for i386.
packages=(cmake make g++ g++-multilib pkg-config python3 libbenchmark-dev:i386 libpixman-1-dev:i386)
[ "$mode" = check-pixman ] && packages+=(linux-perf binutils)
need=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "bench_floor: installing ${need[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "bench_floor: run as root to install them, or install them yourself" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3
pin=()
[ -n "${GFX_BENCH_CPU:-}" ] && pin=(taskset -c "$GFX_BENCH_CPU")
reps=${GFX_BENCH_REPS:-3} min_time=${GFX_BENCH_MIN_TIME:-0.2}
jobs=${GFX_BENCH_JOBS:-$(nproc)}

# pkg-config looks for the i386 packages' files, not the host's.
export PKG_CONFIG_LIBDIR=/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig
floor=build/bench-floor-mmx sse2=build/bench-floor-sse2

configure() { # dir isa [options]: a 32-bit build
  local dir=$1 isa=$2
  shift 2
  mkdir -p "$dir"
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux.cmake -DGFX_ISA="$isa" \
    -DGFX_BUILD_TESTS=OFF -DGFX_BUILD_EXAMPLES=OFF -DGFX_BUILD_FONT=OFF "$@" \
    >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log" >&2; return 1; }
}
build() { # dir target
  cmake --build "$1" -j "$jobs" --target "$2" >"$1/build.log" 2>&1 \
    || { cat "$1/build.log" >&2; return 1; }
}
configure "$floor" MMX -DGFX_BUILD_BENCH=ON
configure "$sse2" SSE2 -DGFX_BUILD_BENCH=OFF
build "$floor" gfx_floor_bench
build "$sse2" gfx
bin="$floor/bench/gfx_floor_bench"
export GFX_SSE2_LIBRARY
GFX_SSE2_LIBRARY="$(pwd)/$sse2/libgfx.so"

# filter outdir min_time reps: one run of every matching row, pixman on its
# MMX code.
run() {
  bench_program_pixman "sse2 ssse3" bench_floor "$bin" "$@"
}

# The pixman rows at 512x512 under each setting of PIXMAN_DISABLE, and
# the registers of the hottest code of each under pixman's MMX setting.
check_pixman() {
  local out="$floor/check-pixman" setting row
  mkdir -p "$out"
  for setting in "" "sse2 ssse3" "sse2 ssse3 mmx"; do
    echo "PIXMAN_DISABLE=\"$setting\":"
    PIXMAN_DISABLE="$setting" "${pin[@]}" "$bin" --benchmark_filter='^pixman/.*/512x512/pixman$' \
      --benchmark_min_time=0.1 2>/dev/null \
      | awk '/^pixman\// { r = "error"; if (match($0, /items_per_second=[0-9.]+[kMG]?/))
          r = substr($0, RSTART + 17, RLENGTH - 17) "px/s"; printf "  %-32s %s\n", $1, r }'
  done
  local lib
  lib=$(ldd "$bin" | awk '/libpixman-1/ { print $3 }')
  lib=$(readlink -f "$lib")
  echo "the hottest code of each row in $(basename "$lib") under PIXMAN_DISABLE=\"sse2 ssse3\":"
  for row in AddBMP AddValue Fill Copy; do
    PIXMAN_DISABLE="sse2 ssse3" perf record -q -o "$out/$row.data" "${pin[@]}" "$bin" \
      --benchmark_filter="^pixman/$row/512x512/pixman\$" --benchmark_min_time=0.3 \
      >/dev/null 2>&1
    local hot lo=0 hi=0 a code
    # The five hottest instructions in pixman: the span of code they lie in
    # (their loop), or 64 bytes from the hottest where they are far apart.
    hot=$(perf report -i "$out/$row.data" --stdio --sort dso,sym 2>/dev/null \
      | awk '$2 ~ /^libpixman/ && $4 ~ /^0x/ && n < 5 { print $4; n++ }')
    if [ -z "$hot" ]; then
      printf '  %-8s no samples in pixman\n' "$row"
      continue
    fi
    for a in $hot; do
      if [ "$lo" -eq 0 ]; then lo=$((a)) hi=$((a)); fi
      [ $((a)) -lt "$lo" ] && lo=$((a))
      [ $((a)) -gt "$hi" ] && hi=$((a))
    done
    [ $((hi - lo)) -gt 256 ] && lo=$(($(head -n 1 <<<"$hot"))) hi=$((lo + 48))
    code=$(objdump -d --no-show-raw-insn --start-address="$lo" --stop-address=$((hi + 16)) \
      "$lib" | grep -E '^ +[0-9a-f]+:')
    printf '  %-8s 0x%x-0x%x: %d instructions on MMX registers, %d on XMM registers\n' "$row" \
      "$lo" "$((hi + 16))" "$(grep -c '%mm[0-7]' <<<"$code" || true)" \
      "$(grep -c '%xmm' <<<"$code" || true)"
  done
}

case "$mode" in
  run)
    run "$filter" "$floor/floor" "$min_time" "$reps"
    "$py" scripts/bench_floor_table.py "$floor/floor/results.json" "$floor/floor"
    echo "bench_floor: the table is in $floor/floor/summary.txt and $floor/floor/summary.csv"
    ;;
  smoke)
    run "/64x64/" "$floor/smoke" 0.001 1
    "$py" scripts/bench_floor_table.py "$floor/smoke/results.json" "$floor/smoke" --smoke
    ;;
  check-pixman)
    check_pixman
    ;;
esac
