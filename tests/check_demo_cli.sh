#!/bin/sh
# SPDX-License-Identifier: MIT
# The live demo without a display and with bad arguments: a plain exit
# status (no signal) and exactly one line on stderr; --help on stdout. A
# screenshot that cannot be written is refused, with the system's reason,
# before the demo looks for a display, and leaves no file behind.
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

# refused PATH REASON: --screenshot PATH fails with status 1 and this one line.
mkdir "$tmp/shots"
: >"$tmp/shots/file"
refused() {
  expect 1 1 --frames 1 --screenshot "$1"
  want="demo: cannot write '$1': $2"
  [ "$(cat "$tmp/err")" = "$want" ] || {
    echo "FAIL: --screenshot '$1' said:"
    cat "$tmp/err"
    echo "  not: $want"
    failed=1
  }
}
refused "$tmp/shots/missing/shot.png" "No such file or directory"
refused "$tmp/shots" "Is a directory"
refused "" "No such file or directory"
refused "$tmp/shots/file/shot.png" "Not a directory"
if [ "$(id -u)" -ne 0 ]; then  # root writes anywhere
  mkdir "$tmp/shots/locked" && chmod 555 "$tmp/shots/locked"
  refused "$tmp/shots/locked/shot.png" "Permission denied"
  rmdir "$tmp/shots/locked"
fi
# A name that can be written, then no display: nothing is left of the file.
expect fail 1 --frames 1 --screenshot "$tmp/shots/shot.png"
left=$(ls -A "$tmp/shots")
[ "$left" = "file" ] || { echo "FAIL: files left behind:" $left; failed=1; }
exit $failed
