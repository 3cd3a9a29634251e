# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# What the benchmark scripts share; sourced by scripts/bench.sh and
# scripts/bench_floor.sh, which set the array `pin` first: the prefix of
# the run (taskset, env), or empty.

# bench_program NAME BIN FILTER OUT MIN_TIME REPS: one run of the benchmarks
# of BIN that match FILTER, each for MIN_TIME seconds, REPS times, into
# OUT/results.json with the output in OUT/bench.log. Where REPS > 1 the
# repetitions of all the benchmarks run in a random order (Google
# Benchmark's interleaving, so that a slow spell of the machine spreads over
# many rows instead of landing on one), MIN_TIME applies to each repetition,
# and the results hold every repetition and their aggregates (the output
# only the aggregates). NAME begins its messages. Fails where nothing
# matches or the program fails.
bench_program() {
  local name=$1 bin=$2 filter=$3 out=$4 t=$5 r=$6
  mkdir -p "$out"
  if ! "$bin" --benchmark_list_tests --benchmark_filter="$filter" 2>/dev/null | grep -q .; then
    echo "$name: no benchmark matches the filter '$filter'" >&2
    return 1
  fi
  local args=(--benchmark_filter="$filter" --benchmark_min_time="$t"
    --benchmark_out="$out/results.json" --benchmark_out_format=json)
  [ "$r" -gt 1 ] && args+=(--benchmark_repetitions="$r" --benchmark_enable_random_interleaving=true
    --benchmark_display_aggregates_only=true)
  # shellcheck disable=SC2154 # pin is the caller's
  if ! "${pin[@]}" "$bin" "${args[@]}" >"$out/bench.log" 2>&1; then
    tail -n 20 "$out/bench.log" >&2
    echo "$name: $bin failed (its output is in $out/bench.log)" >&2
    return 1
  fi
}

# bench_program_pixman DISABLE NAME BIN FILTER OUT MIN_TIME REPS: bench_program
# with pixman's implementations DISABLE (a list for PIXMAN_DISABLE) switched
# off, for the run alone: pixman names each one it disables on its output as
# it loads, which a listing of the rows would count as a row. Fails unless
# pixman named every one of DISABLE.
bench_program_pixman() {
  local disable=$1 word
  shift
  local pin=("${pin[@]}" env PIXMAN_DISABLE="$disable")
  bench_program "$@" || return 1
  for word in $disable; do
    if ! grep -qx "pixman: Disabled $word implementation" "$4/bench.log"; then
      echo "$1: pixman did not say it disabled its $word code (PIXMAN_DISABLE=\"$disable\"," \
        "its output in $4/bench.log)" >&2
      return 1
    fi
  done
}
