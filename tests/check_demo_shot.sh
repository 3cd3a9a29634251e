#!/bin/sh
# SPDX-License-Identifier: MIT
# The live demo's screenshot file, on a display: it is written whole under
# its name, over any file there; when writing fails part of the way (here
# past a file size limit) the demo says why, exits 1, and leaves the file
# that was there as it was, or none. Nothing else is ever left in the folder.
# Usage: check_demo_shot.sh DEMO (with $DISPLAY set)
demo=$1
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}

# shot NAME [LIMIT]: the demo's status for a screenshot into $tmp/NAME,
# under a file size limit of LIMIT blocks when one is given (with the signal
# of that limit ignored, so that the write fails instead).
shot() {
  if [ -n "${2:-}" ]; then
    (ulimit -f "$2" && trap '' XFSZ && exec "$demo" --frames 2 --screenshot "$tmp/$1") 2>"$tmp/err"
  else
    "$demo" --frames 2 --screenshot "$tmp/$1" 2>"$tmp/err"
  fi
}

is_png() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ]; }

# A new file, and one written over an old one.
echo old >"$tmp/over.png"
for name in new.png over.png; do
  shot "$name" || { fail "$name: status $?"; cat "$tmp/err"; }
  is_png "$tmp/$name" || fail "$name is not a PNG file"
done

# Failing part of the way, with a file of that name and without one.
echo keep >"$tmp/kept.png"
for name in kept.png none.png; do
  shot "$name" 8
  rc=$?
  [ "$rc" -eq 1 ] || fail "$name past the size limit: status $rc, not 1"
  want="demo: cannot write '$tmp/$name': File too large"
  [ "$(cat "$tmp/err")" = "$want" ] || { fail "$name past the size limit said:"; cat "$tmp/err"; }
done
[ "$(cat "$tmp/kept.png")" = keep ] || fail "a failed write changed the file that was there"
[ -e "$tmp/none.png" ] && fail "a failed write left a file: $(wc -c <"$tmp/none.png") bytes"

rm -f "$tmp/err"
left=$(ls -A "$tmp" | tr '\n' ' ')
[ "$left" = "kept.png new.png over.png " ] || fail "the folder holds: $left"
exit $failed
