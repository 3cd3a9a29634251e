#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a while, two at a time,
# starting from the seed corpus in tests/fuzz/corpus. Any crash, sanitizer
# report or mismatch with the model fails the run; the input that caused it
# is printed as a hex dump and as base64, and kept under build/fuzz/artifacts.
# Usage: scripts/fuzz.sh [--m32] [seconds per target] [target...]
# --m32 fuzzes the 32-bit floor build (the MMX rung) instead of the default.
# FUZZ_JOBS sets how many targets run at once (2).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

dir=build/fuzz
toolchain=()
if [ "${1:-}" = --m32 ]; then
  dir=build/fuzz-m32
  toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux.cmake)
  shift
fi
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(constant buffers filters transfer mono rects lines registry)
jobs=${FUZZ_JOBS:-2}

mkdir -p build
CC=clang CXX=clang++ cmake -S . -B "$dir" "${toolchain[@]}" -DGFX_FUZZ=ON -DGFX_BUILD_TESTS=OFF \
  -DGFX_BUILD_EXAMPLES=OFF -DGFX_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j "$(nproc)" --target fuzz >"$dir.build.log" 2>&1 \
  || { cat "$dir.build.log"; exit 1; }

# One target: a working corpus of its own (the seeds plus what it finds),
# its log, and its crash inputs in artifacts/<target>/.
run_one() {
  local t=$1 corpus="$dir/corpus/$1" art="$dir/artifacts/$1/"
  mkdir -p "$corpus" "$art"
  cp -n tests/fuzz/corpus/"$t"/* "$corpus"/ 2>/dev/null || true
  "$dir/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
    -timeout=30 -rss_limit_mb=2048 -artifact_prefix="$art" "$corpus" >"$dir/$t.log" 2>&1
}

report() {
  local t=$1 rc=$2 log="$dir/$1.log"
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$rc" -eq 0 ]; then
    echo "fuzz_$t: ${runs:-?} inputs in ${seconds}s, no failure"
    return 0
  fi
  echo "fuzz_$t: FAILED (exit $rc)"
  # The report: libFuzzer's and the sanitizer's lines, and the mismatch.
  grep -v -E '^#[0-9]+|^\s+NEW_FUNC|^INFO:|Recommended dictionary|# Uses:' "$log" \
    | sed '/^Shadow bytes around/,/^==[0-9]*==ABORTING/d' | tail -n 80
  local f
  for f in "$dir/artifacts/$t"/*; do
    [ -f "$f" ] || continue
    echo "--- reproducer $f ($(stat -c %s "$f") bytes)"
    od -A d -t x1 -v "$f"
    echo "base64: $(base64 -w0 "$f")"
  done
  echo "to reproduce: $dir/tests/fuzz/fuzz_$t <file>"
  return 1
}

failed=0
pending=("${targets[@]}")
while [ ${#pending[@]} -gt 0 ]; do
  batch=("${pending[@]:0:$jobs}")
  pending=("${pending[@]:$jobs}")
  pids=()
  for t in "${batch[@]}"; do
    rm -rf "$dir/artifacts/$t"
    run_one "$t" &
    pids+=($!)
  done
  for i in "${!batch[@]}"; do
    rc=0
    wait "${pids[$i]}" || rc=$?
    report "${batch[$i]}" "$rc" || failed=1
  done
done
exit $failed
