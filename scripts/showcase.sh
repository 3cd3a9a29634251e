#!/usr/bin/env bash
# Builds gfx and its showcase, and draws the showcase picture.
# Usage: scripts/showcase.sh [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
out=$(realpath -m "${1:-build/showcase.png}")
cmake -S . -B build/default -DGFX_WERROR=ON >/dev/null
cmake --build build/default -j "$(nproc)" --target showcase >/dev/null
build/default/examples/showcase "$out"
