#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks of the scripts themselves: scripts/bench_report.py's summary of a
# small set of results, scripts/test.sh starts afresh a folder that was
# configured otherwise, and scripts/showcase.sh writes a relative output path
# into the caller's folder.
# Usage: scripts/scripts_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An AVX2 build's results, times in ns: gfx beside libyuv held (12) and full
# (8), pixman full (11) and, from a second run, held (20); gfx's repetitions
# apart by more than the mark; the line at 0.83 of its limit.
mkdir "$work/report"
python3 - "$work/report" <<'EOF'
import json, sys
def runs(name, family, times):
    out = [{"name": name, "run_name": name, "run_type": "iteration", "family_index": family,
            "per_family_instance_index": 0, "real_time": t, "time_unit": "ns"} for t in times]
    return out + [dict(out[0], run_type="aggregate", aggregate_name="median",
                       real_time=sorted(times)[len(times) // 2])]
main = {"context": {"gfx_isa": "AVX2"},
        "benchmarks": runs("AddBMP_gfx/4096", 0, [8, 9, 10, 12, 13])
        + runs("AddBMP_libyuv/4096", 1, [8] * 5) + runs("AddBMP_libyuvheld/4096", 2, [12] * 5)
        + runs("AddBMP_pixman/4096", 3, [11] * 5) + runs("Line_gfx/1024", 4, [12] * 5)
        + runs("Line_sdl2gfx/1024", 5, [30] * 5) + runs("Line_limit/1024", 6, [10] * 5)}
held = {"context": {}, "benchmarks": runs("AddBMP_pixman/4096", 0, [20] * 5)}
for name, data in ("results", main), ("held", held):
    with open(f"{sys.argv[1]}/{name}.json", "w") as f:
        json.dump(data, f)
EOF
python3 scripts/bench_report.py summary "$work/report/results.json" "$work/report" \
  "$work/report/held.json" >/dev/null
# family,size,path,unit,gfx,held_peer,held_peer_rate,ratio,full_peer,full_peer_rate,full_ratio,
# limit_ratio,spread,noisy,missed
want="AddBMP,64x64,wide,Mpx/s,100.00,libyuvheld,83.33,1.200,libyuv,125.00,0.800,-,0.3000,1,\
full libyuv>=1x
Line,1024 px,wide,Mpx/s,83.33,sdl2gfx,33.33,2.500,sdl2gfx,33.33,2.500,0.833,0.0000,0,\
limit 0.833<1/1.15"
got=$(tail -n +2 "$work/report/summary.csv" | tr -d '\r')
if [ "$got" != "$want" ]; then
  printf 'bench_report.py summary:\n%s\nnot\n%s\n' "$got" "$want" >&2
  exit 1
fi
grep -q '^AddBMP_pixmanheld/4096,AddBMP,pixmanheld,4096,50.000,' "$work/report/bench.csv" \
  || { echo "bench_report.py summary did not take pixman's held run as pixmanheld" >&2; exit 1; }

isa_of() { sed -n 's/^GFX_ISA:STRING=//p' "$work/default/CMakeCache.txt"; }
configure() { GFX_TEST_ROOT="$work" GFX_TEST_CONFIGURE_ONLY=1 scripts/test.sh default >/dev/null; }

# A folder configured by hand before the script first sees it, and one
# reconfigured by hand after it.
cmake -S . -B "$work/default" -DGFX_ISA=PORTABLE >/dev/null
configure
[ "$(isa_of)" = SSE2 ] || { echo "test.sh kept GFX_ISA=$(isa_of) of a folder configured by hand" >&2; exit 1; }
cmake -S . -B "$work/default" -DGFX_ISA=AVX2 >/dev/null
configure
[ "$(isa_of)" = SSE2 ] || { echo "test.sh kept GFX_ISA=$(isa_of) of a folder reconfigured by hand" >&2; exit 1; }

mkdir "$work/elsewhere"
(cd "$work/elsewhere" && "$src/scripts/showcase.sh" pic.png >/dev/null)
[ -s "$work/elsewhere/pic.png" ] || { echo "showcase.sh did not write pic.png in the caller's folder" >&2; exit 1; }
[ ! -e "$src/pic.png" ] || { echo "showcase.sh wrote pic.png into the source tree" >&2; exit 1; }
echo "scripts test: passed"
