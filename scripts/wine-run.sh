#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a Windows program under wine, in a wine prefix of its own that is
# made on first use: the emulator of the Windows test builds.
# Usage: scripts/wine-run.sh PREFIX PROGRAM [ARG...]
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko prompts while the prefix is made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  # Tests start side by side; one of them makes the prefix, the others wait.
  (
    flock 9
    [ -f "$prefix/system.reg" ] || { wineboot --init && wineserver --wait; } >/dev/null 2>&1
  ) 9>"$prefix.lock"
fi
exec wine "$@"
