#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks of the scripts themselves: scripts/test.sh starts afresh a folder
# that was configured otherwise, and scripts/showcase.sh writes a relative
# output path into the caller's folder.
# Usage: scripts/scripts_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
