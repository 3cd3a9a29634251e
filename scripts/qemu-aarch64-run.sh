#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs an AArch64 Linux program under QEMU's user mode: the emulator of the
# AArch64 test builds. The target's loader comes from the cross sysroot; it
# is told where both the sysroot's libraries and those of Debian's arm64
# packages are (left to search on its own for the latter, it hangs), after
# any LD_LIBRARY_PATH the caller set.
# Usage: scripts/qemu-aarch64-run.sh QEMU SYSROOT MULTIARCH-LIBDIR PROGRAM [ARG...]
set -euo pipefail
qemu=$1 sysroot=$2 multiarch=$3
shift 3
exec "$qemu" -L "$sysroot" \
  -E "LD_LIBRARY_PATH=${LD_LIBRARY_PATH:+$LD_LIBRARY_PATH:}$sysroot/lib:$multiarch" "$@"
