#!/usr/bin/env bash
# Builds and runs the benchmarks, then prints each gfx time as a ratio of the
# peers' times for the same work and size (below 1 means gfx is faster),
# each the median of three runs.
# Usage: scripts/bench.sh [benchmark filter regex]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
need=()
for p in libbenchmark-dev libpixman-1-dev libyuv-dev libsdl2-gfx-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
isa=${GFX_ISA:-SSE2}
dir="build/bench-$isa"
cmake -S . -B "$dir" -DGFX_BUILD_BENCH=ON -DGFX_BUILD_TESTS=OFF -DGFX_BUILD_EXAMPLES=OFF \
  -DGFX_ISA="$isa" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target gfx_bench >/dev/null
"$dir/bench/gfx_bench" --benchmark_filter="${1:-.}" --benchmark_min_time=0.2 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=csv 2>/dev/null | tee "$dir/results.csv" | awk -F, '
  /^"/ {
    gsub(/"/, "", $1)
    if ($1 !~ /_median$/) next  # the median of the repetitions
    sub(/_median$/, "", $1); split($1, a, "/"); split(a[1], b, "_")
    op = b[1]; who = b[2]; n = a[2]; t[op "/" n "/" who] = $3
    if (!((op "/" n) in seen)) { seen[op "/" n] = 1; order[++k] = op "/" n }
    peers[op "/" n] = peers[op "/" n] " " who
  }
  END {
    printf "%-22s %12s  %s\n", "work/pixels", "gfx ns", "gfx time / peer time"
    for (i = 1; i <= k; i++) {
      key = order[i]; g = t[key "/gfx"]; line = ""
      m = split(peers[key], p, " ")
      for (j = 1; j <= m; j++) if (p[j] != "gfx") line = line sprintf("  %s %.2f", p[j], g / t[key "/" p[j]])
      printf "%-22s %12.0f %s\n", key, g, line
    }
  }'
