# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# What the benchmark scripts share; sourced by scripts/bench.sh and
# scripts/bench_floor.sh, which set the array `pin` first: the prefix of
# the run (taskset, env), or empty.

# bench_program NAME BIN FILTER OUT MIN_TIME REPS: one run of the benchmarks
# of BIN that match FILTER, each for MIN_TIME seconds, REPS times (the
# aggregates only, where REPS > 1), into OUT/results.json with the output in
# OUT/bench.log. NAME begins its messages. Fails where nothing matches or
# the program fails.
bench_program() {
  local name=$1 bin=$2 filter=$3 out=$4 t=$5 r=$6
  mkdir -p "$out"
  if ! "$bin" --benchmark_list_tests --benchmark_filter="$filter" 2>/dev/null | grep -q .; then
    echo "$name: no benchmark matches the filter '$filter'" >&2
    return 1
  fi
  local args=(--benchmark_filter="$filter" --benchmark_min_time="$t"
    --benchmark_out="$out/results.json" --benchmark_out_format=json)
  [ "$r" -gt 1 ] && args+=(--benchmark_repetitions="$r" --benchmark_report_aggregates_only=true)
  # shellcheck disable=SC2154 # pin is the caller's
  if ! "${pin[@]}" "$bin" "${args[@]}" >"$out/bench.log" 2>&1; then
    tail -n 20 "$out/bench.log" >&2
    echo "$name: $bin failed (its output is in $out/bench.log)" >&2
    return 1
  fi
}
