#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that need no build: every C and C++ source is as clang-format
# leaves it, and no intrinsic (x86 or NEON) or inline assembly appears in
# the library outside gfx/simd/, where the instruction set is decided.
# Usage: scripts/lint.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

status=0
mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h')
if ! clang-format --dry-run -Werror "${sources[@]}"; then
  echo "lint: the files above differ from .clang-format; run clang-format -i on them"
  status=1
fi

if grep -nE '\b_mm(256)?_[a-z0-9_]+\(|\bv[a-z0-9_]+_[usfp](8|16|32|64)\(|__asm__|\basm\b|<[a-z]*intrin\.h>|<arm_neon\.h>' \
  $(git ls-files 'gfx/*' | grep -v '^gfx/simd/'); then
  echo "lint: intrinsics or inline assembly outside gfx/simd/ (above)"
  status=1
fi
exit $status
