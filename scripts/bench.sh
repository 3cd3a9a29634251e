#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs the benchmarks, then prints the summary table: for each
# family, size and gfx path, gfx's throughput beside the best peer held to
# the build's own instruction set (ratio: like for like) and the best peer
# on all the machine has (full), each the median of the repetitions, the
# lines also against their limit, with the spread of the repetitions and the
# targets each row misses. The table is also written as summary.txt,
# summary.csv and summary.md (missed.md: the rows that miss) beside the
# results in the build directory, with every median in bench.csv.
#
# The repetitions of all the benchmarks run interleaved in a random order
# (Google Benchmark's own), each for the minimum time. libyuv's held rows
# mask its CPU flags in the same run; pixman reads PIXMAN_DISABLE once, so
# where it has code beyond the build's instruction set (ssse3 on the SSE2
# and PORTABLE builds; nothing on AVX2) its rows run again in a second
# process (results in pixmanheld/ beside the first).
#
# Usage: scripts/bench.sh [benchmark filter regex]
#        scripts/bench.sh --sweep          throughput against span size, and its plots
#        scripts/bench.sh --instructions   instructions per pixel under callgrind
#        scripts/bench.sh --smoke          every benchmark once at its smallest size
#        scripts/bench.sh --report         all of it for the SSE2 and AVX2 builds,
#                                          into docs/PERFORMANCE.md and docs/bench-*
# The default filter runs everything but the Sweep set: about 12 minutes a
# build on one pinned core.
# Environment: GFX_ISA (SSE2; --report builds both), GFX_BENCH_CPU (a core to
# pin the runs to with taskset), GFX_BENCH_REPS (10; 3 for the sweep),
# GFX_BENCH_MIN_TIME (0.1 seconds a repetition), GFX_BENCH_JOBS (build jobs,
# nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/bench_common.sh
source scripts/bench_common.sh

mode=run filter=-^Sweep
case "${1:-}" in
  --sweep | --instructions | --smoke | --report) mode=${1#--} ;;
  -h | --help) sed -n '2,/^set -e/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  "") ;;
  *) filter=$1 ;;
esac

scripts/setup.sh
need=()
# The peers' libraries of the machine's own architecture: a bare name would
# also count their i386 builds, which scripts/bench_floor.sh installs.
arch=$(dpkg --print-architecture)
packages=("libbenchmark-dev:$arch" "libpixman-1-dev:$arch" "libyuv-dev:$arch"
  "libsdl2-gfx-dev:$arch" python3 valgrind)
case "$mode" in sweep | report) packages+=(python3-matplotlib) ;; esac
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  echo "bench: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
# Debian's interpreter, which has Debian's matplotlib.
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3
pin=()
[ -n "${GFX_BENCH_CPU:-}" ] && pin=(taskset -c "$GFX_BENCH_CPU") && export GFX_BENCH_CPU
reps=${GFX_BENCH_REPS:-10} min_time=${GFX_BENCH_MIN_TIME:-0.1}

build() { # isa -> the build directory
  local dir="build/bench-$1"
  mkdir -p "$dir"
  cmake -S . -B "$dir" -DGFX_BUILD_BENCH=ON -DGFX_BUILD_TESTS=OFF -DGFX_BUILD_EXAMPLES=OFF \
    -DGFX_ISA="$1" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$dir/configure.log" 2>&1 \
    || { cat "$dir/configure.log" >&2; return 1; }
  cmake --build "$dir" -j "${GFX_BENCH_JOBS:-$(nproc)}" --target gfx_bench gfx_instructions \
    >"$dir/build.log" 2>&1 || { cat "$dir/build.log" >&2; return 1; }
  echo "$dir"
}

# dir -> the pixman implementations beyond the build's instruction set, for
# PIXMAN_DISABLE; none for AVX2. Debian's pixman has sse2 and ssse3 code on
# x86-64 and nothing wider; a PORTABLE build's compiler may use x86-64's SSE2.
pixman_beyond() {
  case "$(sed -n 's/^GFX_ISA:STRING=//p' "$1/CMakeCache.txt")" in
    AVX2) ;;
    *) echo ssse3 ;;
  esac
}

# dir filter outdir [min_time reps]: runs, then writes the summary into outdir.
# The pixman rows among them run a second time with pixman held to the
# build's instruction set, where it has code beyond it (outdir/pixmanheld):
# PIXMAN_DISABLE holds for a whole process. libyuv's held rows hold
# themselves.
run() {
  local dir=$1 filter=$2 out=$3 t=${4:-$min_time} r=${5:-$reps} bin=$1/bench/gfx_bench
  local beyond rows held=()
  rm -rf "$out/pixmanheld"
  bench_program bench "$bin" "$filter" "$out" "$t" "$r" || return 1
  beyond=$(pixman_beyond "$dir")
  rows=$("$bin" --benchmark_list_tests --benchmark_filter="$filter" 2>/dev/null \
    | grep -v '^Sweep' | grep '^[A-Za-z0-9]*_pixman/' | paste -sd '|' || true)
  if [ -n "$beyond" ] && [ -n "$rows" ]; then
    bench_program_pixman "$beyond" bench "$bin" "^($rows)\$" "$out/pixmanheld" "$t" "$r" \
      || return 1
    held=("$out/pixmanheld/results.json")
  fi
  echo
  "$py" scripts/bench_report.py summary "$out/results.json" "$out" "${held[@]}"
}

instructions() { # dir
  local work="$1/callgrind"
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$work" && valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=callgrind.out \
    ../bench/gfx_instructions >list.txt 2>valgrind.log) || { cat "$work/valgrind.log" >&2; return 1; }
  "$py" scripts/bench_report.py instructions "$work/list.txt" "$work" "$1/instructions.md"
}

sweep() { # dir outdir title
  echo "bench: the span-size sweep"
  run "$1" "^Sweep" "$2" 0.1 "${GFX_BENCH_REPS:-3}" >/dev/null
  "$py" scripts/plot_bench.py "$2/bench.csv" "$2" "$3"
  echo "bench: plots in $2/bench-*.svg"
}

case "$mode" in
  run)
    dir=$(build "${GFX_ISA:-SSE2}")
    run "$dir" "$filter" "$dir"
    echo "bench: the table is in $dir/summary.txt, $dir/summary.csv and $dir/summary.md"
    ;;
  sweep)
    dir=$(build "${GFX_ISA:-SSE2}")
    sweep "$dir" "$dir/sweep" "${GFX_ISA:-SSE2} build"
    ;;
  instructions)
    dir=$(build "${GFX_ISA:-SSE2}")
    instructions "$dir"
    ;;
  smoke)
    # Each benchmark once at its smallest argument, with almost no minimum
    # time, and the instruction workloads under callgrind.
    dir=$(build "${GFX_ISA:-SSE2}")
    smallest=$("$dir/bench/gfx_bench" --benchmark_list_tests | awk -F/ '
      { n = $2 + 0; if (!($1 in m) || n < m[$1]) m[$1] = n }
      END { for (k in m) s = s (s == "" ? "" : "|") k "/" m[k]; print "^(" s ")$" }')
    run "$dir" "$smallest" "$dir/smoke" 0.001 1 >"$dir/smoke.log" \
      || { cat "$dir/smoke.log"; exit 1; }
    echo "bench: $(($(grep -c "" "$dir/smoke/bench.csv") - 1)) benchmarks ran, no errors"
    instructions "$dir" >/dev/null
    echo "bench: $(grep -c '^| GFX' "$dir/instructions.md") instruction workloads counted"
    ;;
  report)
    isas=(SSE2)
    grep -qw avx2 /proc/cpuinfo && isas+=(AVX2)
    doc=docs/PERFORMANCE.md
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    for isa in "${isas[@]}"; do
      dir=$(build "$isa")
      echo "=== $isa build ==="
      run "$dir" -^Sweep "$dir"
      instructions "$dir"
      "$py" scripts/bench_report.py machine "$dir" >"$tmp/machine-$isa.md"
      "$py" scripts/bench_report.py fill "$doc" "machine-$isa" "$tmp/machine-$isa.md"
      "$py" scripts/bench_report.py fill "$doc" "summary-$isa" "$dir/summary.md"
      "$py" scripts/bench_report.py fill "$doc" "missed-$isa" "$dir/missed.md"
      "$py" scripts/bench_report.py fill "$doc" "instructions-$isa" "$dir/instructions.md"
      cp "$dir/summary.csv" "docs/bench-summary-$isa.csv"
    done
    # The sweep on the widest build.
    dir="build/bench-${isas[-1]}"
    sweep "$dir" "$dir/sweep" "${isas[-1]} build"
    cp "$dir"/sweep/bench-*.svg docs/
    cp "$dir/sweep/bench.csv" docs/bench-sweep.csv
    echo "bench: $doc, docs/bench-*.svg and docs/bench-*.csv written"
    ;;
esac
