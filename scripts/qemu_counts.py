#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Instructions per pixel of two AArch64 builds under QEMU's user mode.

Each workload of bench/qemu_counts.cpp runs on each path (plain, mmx, sse)
once with one call and once with three; QEMU logs every translated block
and every block it executes (-d in_asm,exec,nochain), so the instructions
each run executes are counted exactly, and the difference of the two runs,
over the pixels of two calls, is the cost per pixel of the call alone.
Usage: scripts/qemu_counts.py NEON_BUILD PORTABLE_BUILD [--jobs N]
(each a build folder with GFX_BUILD_BENCH=ON); prints a Markdown table,
instructions per pixel for each build and path (0.00: the export does
nothing on that path).
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import tempfile

SYSROOT = "/usr/aarch64-linux-gnu"
PATHS = ("plain", "mmx", "sse")
TRACE = re.compile(r"^Trace \d+: 0x[0-9a-f]+ \[[0-9a-f]+/([0-9a-f]+)/")
INSN = re.compile(r"^0x([0-9a-f]+):\s+[0-9a-f]{8}\s")


def executed(program, args):
    """Guest instructions that the run of program with args executes."""
    with tempfile.TemporaryDirectory() as tmp:
        log = os.path.join(tmp, "log")
        subprocess.run(["qemu-aarch64", "-L", SYSROOT, "-d", "in_asm,exec,nochain", "-D", log,
                        program, *args], check=True)
        sizes, total, block, start = {}, 0, 0, None
        with open(log, errors="replace") as f:
            for line in f:
                m = INSN.match(line)
                if m:
                    if start is None:
                        start = int(m.group(1), 16)
                    block += 1
                    continue
                if start is not None:  # the end of a block's listing
                    sizes[start] = block
                    start, block = None, 0
                m = TRACE.match(line)
                if m:
                    total += sizes[int(m.group(1), 16)]
        return total


def per_pixel(program, work, pixels, path):
    once = executed(program, [work, path, "1"])
    thrice = executed(program, [work, path, "3"])
    return (thrice - once) / (2 * pixels)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("neon")
    ap.add_argument("portable")
    ap.add_argument("--jobs", type=int, default=6)
    a = ap.parse_args()
    builds = {"PORTABLE": a.portable, "NEON": a.neon}
    programs = {k: os.path.join(v, "bench", "gfx_qemu_counts") for k, v in builds.items()}
    listing = subprocess.run(["qemu-aarch64", "-L", SYSROOT, programs["NEON"]], check=True,
                             capture_output=True, text=True).stdout.split("\n")
    works = [(w, int(n)) for w, n in (line.split() for line in listing if line)]
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        jobs = {(b, w, p): pool.submit(per_pixel, programs[b], w, n, p)
                for b in builds for w, n in works for p in PATHS}
        counts = {k: f.result() for k, f in jobs.items()}
    print("| export | PORTABLE plain | mmx | sse | NEON plain | mmx | sse |")
    print("|---|--:|--:|--:|--:|--:|--:|")
    for w, _ in works:
        cells = [f"{counts[(b, w, p)]:.2f}" for b in builds for p in PATHS]
        print(f"| GFX{w} | " + " | ".join(cells) + " |")

if __name__ == "__main__":
    main()
