#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the unit tests and the C host programs of the default build under
# valgrind's memcheck: any memory error or definitely lost block fails.
# The load-and-unload host goes round 100 times in one process, so that
# blocks or records left behind at each unload add up to a leak.
# Builds the default configuration first (or reuses it, as scripts/test.sh
# leaves it).
# Usage: scripts/valgrind.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

dir=build/default
mkdir -p build
cmake -S . -B "$dir" -DGFX_WERROR=ON >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
cmake --build "$dir" -j "$(nproc)" >"$dir.build.log" 2>&1 || { cat "$dir.build.log"; exit 1; }

lib=$PWD/$dir/libgfx.so
tests=$PWD/$dir/tests
memcheck=(valgrind -q --error-exitcode=1 --leak-check=full --show-leak-kinds=definite
  --errors-for-leak-kinds=definite)

passed=0 bad=()
check() {
  local name=$1 log="$dir.valgrind.$1.log"
  shift
  if "$@" >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "ok      $name"
  else
    bad+=("$name")
    echo "FAILED  $name (log: $log)"
    grep -E "^==[0-9]+==|FAILED" "$log" | head -40 || true
  fi
}

# Not the tests that let a fault handler change a switch and then resume
# the faulting store in the middle of a call: valgrind does not restart a
# vector store that faulted.
check gfx_tests "${memcheck[@]}" "$tests/gfx_tests" --gtest_filter='-*DuringTheCall'
check gfx_internal_tests "${memcheck[@]}" "$tests/gfx_internal_tests"
check c_host env LD_LIBRARY_PATH="$PWD/$dir" "${memcheck[@]}" "$tests/c_host"
check dlopen_host env LD_LIBRARY_PATH="$PWD/$dir" "${memcheck[@]}" "$tests/dlopen_host" \
  libgfx.so.1 tests/exports.txt
check unload_host "${memcheck[@]}" "$tests/unload_host" "$lib" 100
# Not x11_host: its host threads swap error handlers in a tight loop while
# the library talks to the server, and valgrind, which runs one thread at a
# time, takes many minutes over it. x11_unload_host runs the same X11 layer
# (connect, requests, teardown at unload) under memcheck.
check x11_unload_host xvfb-run -a "${memcheck[@]}" "$tests/x11_unload_host" "$lib"

echo "valgrind: $passed passed, ${#bad[@]} failed${bad[*]:+ (${bad[*]})}"
[ ${#bad[@]} -eq 0 ]
