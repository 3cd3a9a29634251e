#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds gfx and its showcase, and draws the showcase picture.
# Usage: scripts/showcase.sh [output.png]
# A relative output path is taken from the caller's folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build/showcase.png}")
cd "$root"
scripts/setup.sh
cmake -S . -B build/default -DGFX_WERROR=ON >/dev/null
cmake --build build/default -j "$(nproc)" --target showcase >/dev/null
build/default/examples/showcase "$out"
