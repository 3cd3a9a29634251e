#!/bin/sh
# SPDX-License-Identifier: MIT
# The live demo without a display and with bad arguments: a plain exit
# status (no signal) and exactly one line on stderr; --help on stdout.
# Usage: check_demo_cli.sh DEMO
demo=$1
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failed=0

# expect STATUS ERROR_LINES ARGUMENT...; STATUS "fail" is any status from 1 to 125.
expect() {
  want=$1 lines=$2
  shift 2
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$demo" "$@" >"$tmp/out" 2>"$tmp/err"
  rc=$?
  got_lines=$(wc -l <"$tmp/err")
  ok=1
  case $want in
    fail) { [ "$rc" -ge 1 ] && [ "$rc" -le 125 ]; } || ok=0 ;;
    *) [ "$rc" -eq "$want" ] || ok=0 ;;
  esac
  [ "$got_lines" -eq "$lines" ] || ok=0
  if [ $ok -eq 0 ]; then
    echo "FAIL: demo $*: status $rc (want $want), $got_lines lines on stderr (want $lines):"
    cat "$tmp/err"
    failed=1
  fi
}

expect fail 1 --frames 1
expect fail 1 --plain --buffered --frames 5
expect 2 1 --bogus
expect 2 1 --frames
expect 2 1 --frames 0
expect 2 1 --frames 12x
expect 2 1 --screenshot shot.png
expect 0 0 --help
grep -q '^usage: demo' "$tmp/out" || { echo "FAIL: --help printed no usage"; failed=1; }
exit $failed
