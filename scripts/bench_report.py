#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads the benchmark results and prints what scripts/bench.sh shows.

  bench_report.py summary RESULTS.json OUTDIR
      The summary table (family x size x path: gfx, the best peer, the ratio
      and the targets missed) on stdout, as OUTDIR/summary.txt and as
      OUTDIR/summary.csv, in Markdown as OUTDIR/summary.md with the rows
      that miss a target in OUTDIR/missed.md; every median as
      OUTDIR/bench.csv. Exits 1 when a
      benchmark reported an error or nothing ran.
  bench_report.py instructions LIST DUMPDIR OUT.md
      The instruction counts of gfx_instructions under callgrind as a
      Markdown table.
  bench_report.py machine BUILDDIR
      A Markdown description of the machine, compiler and flags.
  bench_report.py fill DOC SECTION FILE
      Replaces the text between <!-- begin:SECTION --> and
      <!-- end:SECTION --> in DOC with the contents of FILE.

Benchmark names are Family_who/size: who is gfx (the library's default wide
path), gfxplain, gfxmmx or gfxpairs (the MMX path with the SSE switch
clear), gfxsse or gfxstream (the SSE switch set), or a peer. Throughput is
in pixels (characters for text, blocks for the allocator) per second.
"""

import csv
import json
import os
import re
import subprocess
import sys
from collections import defaultdict

PATHS = {"gfx": "wide", "gfxplain": "plain", "gfxmmx": "mmx", "gfxpairs": "mmx",
         "gfxsse": "sse", "gfxstream": "sse"}
# The default benchmark of these families sets the SSE switch.
SSE_DEFAULT = {"Blend", "Monotone"}

# Bandwidth baselines: compared in bytes touched, never as a peer.
BASELINES = {"memset", "ntcopy"}

# Bytes read plus bytes written per pixel, for the bandwidth targets at the
# largest size (a copy touches 8: memcpy's figure is counted the same way).
ONE_PASS = {
    "AddBMP": 12, "SubBMP": 12, "XSubBMP": 12, "AddScaling": 12, "Scale": 8, "Whiten": 8,
    "Overlay": 12, "Blend": 12, "AddValue": 8, "AddsValue": 8, "SubValue": 8, "Blit": 8,
    "Blit2": 8, "Table": 8, "Displace": 12, "Rgb24": 7, "Monotone": 8, "Blur": 8,
    "Noise": 8, "SubNoise": 8, "SliceNoise": 8,
}
FILLS = {"Fill"}
# Paths the interface makes stream past the caches.
STREAMING = {("Blit", "sse"), ("Blend", "sse")}
# Plain paths whose result a compiler or a kernel could vectorise.
VECTORISABLE = {"AddBMP", "SubBMP", "XSubBMP", "Monotone", "Blur", "Fill"}
# Families held against SDL2_gfx by a factor instead of against every peer.
AGAINST_SDL = {"Line": 2.0, "AALine": 2.0, "BlendLine": 2.0, "String": 10.0}
LARGE = 1 << 24
TEXT = {"String", "PutChr", "AddChr", "SubChr"}
LINES = {"Line", "AALine", "BlendLine", "HLine", "VLine"}
# Reported without a peer target: the allocator (its own scaling benchmark
# judges it) and the one-call-per-value exports measured against inlined code.
NO_PEER_TARGET = {"Alloc", "FreeOldest", "Pset", "DecodeRGB"}
BLOCKS = {"Alloc", "FreeOldest"}


def split_name(run_name):
    """AddBMP_gfxplain/4096 -> (AddBMP, gfxplain, 4096)."""
    base, _, arg = run_name.partition("/")
    family, _, who = base.partition("_")
    return family, who, int(arg.split("/")[0]) if arg else 0


def path_of(family, who):
    if who == "gfx" and family in SSE_DEFAULT:
        return "sse"
    return PATHS.get(who)


def rate(b):
    """Millions of pixels (items) per second."""
    if b.get("bytes_per_second"):
        return b["bytes_per_second"] / 4e6
    if b.get("items_per_second"):
        return b["items_per_second"] / 1e6
    return 1e3 / b["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[b["time_unit"]]


def size_label(family, n):
    if family in LINES:
        return f"{n} px"
    if family in TEXT:
        return f"{n} ch"
    if family in BLOCKS:
        return f"{n}"
    side = int(round(n ** 0.5))
    return f"{side}x{side}" if side * side == n and n >= 1024 else f"{n} px"


def unit_of(family):
    return "Mch/s" if family in TEXT else "M/s" if family in BLOCKS else "Mpx/s"


def load(path):
    with open(path) as f:
        data = json.load(f)
    medians, errors = {}, []
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            errors.append(f"{b['name']}: {b.get('error_message', '')}")
            continue
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        # One repetition has no aggregates; the median wins over a plain run.
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate" or name not in medians:
            medians[name] = b
    return data.get("context", {}), medians, errors


def summarise(results, outdir):
    _, medians, errors = load(results)
    for e in errors:
        print(f"benchmark error: {e}", file=sys.stderr)
    table = defaultdict(dict)  # (family, n) -> who -> Mpx/s
    order = []
    with open(os.path.join(outdir, "bench.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["name", "family", "who", "size", "rate_per_s_millions", "real_time_ns"])
        for name, b in medians.items():
            family, who, n = split_name(name)
            r = rate(b)
            ns = b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
            w.writerow([name, family, who, n, f"{r:.3f}", f"{ns:.1f}"])
            if family.startswith("Sweep"):
                continue
            if (family, n) not in table:
                order.append((family, n))
            table[(family, n)][who] = r

    def baseline(family, who):
        return table.get((family, LARGE), {}).get(who)

    memcpy, memset, ntcopy = baseline("Blit", "memcpy"), baseline("Fill", "memset"), baseline(
        "Blit", "ntcopy")
    rows, missed = [], []
    for family, n in order:
        entry = table[(family, n)]
        gfx = {path_of(family, who): r for who, r in entry.items() if path_of(family, who)}
        for who in sorted(entry, key=lambda x: (x != "gfx", x)):
            path = path_of(family, who)
            if not path:
                continue
            g = entry[who]
            if (family, path) == ("Blit", "sse"):  # a streaming copy: the same work
                peers = {p: r for p, r in entry.items() if p == "ntcopy"}
            elif family in AGAINST_SDL:
                peers = {p: r for p, r in entry.items() if p == "sdl2gfx"}
            else:
                peers = {p: r for p, r in entry.items() if p not in PATHS and p not in BASELINES}
            best = max(peers, key=peers.get) if peers else None
            ratio = g / peers[best] if best else None
            miss = []
            if path != "plain" and best and family not in NO_PEER_TARGET:
                need = AGAINST_SDL.get(family, 1.0)
                if ratio < need:
                    miss.append(f"{best}>={need:g}x")
            if n == LARGE and path != "plain":
                if family in FILLS and memset:
                    q = g / memset
                    if q < 0.95:
                        miss.append(f"memset {q:.3f}<0.95")
                elif (family, path) in STREAMING and ntcopy:
                    q = g * ONE_PASS[family] / (ntcopy * 8)
                    if q < 0.95:
                        miss.append(f"ntcopy bw {q:.3f}<0.95")
                elif family in ONE_PASS and memcpy:
                    q = g * ONE_PASS[family] / (memcpy * 8)
                    if q < 0.95:
                        miss.append(f"memcpy bw {q:.3f}<0.95")
            if path == "plain" and family in VECTORISABLE:
                wide = max((r for p, r in gfx.items() if p != "plain"), default=None)
                if wide and g < wide / 2:
                    miss.append(f"plain {g / wide:.2f}<0.5 of wide")
            row = [family, size_label(family, n), path, g, best or "-",
                   peers[best] if best else None, ratio, "; ".join(miss)]
            rows.append(row)
            if miss:
                missed.append(row)

    def fmt(x, digits):
        return "-" if x is None else f"{x:.{digits}f}"

    head = ["family", "size", "path", "gfx", "best peer", "peer", "ratio", "missed"]
    lines = []
    widths = [12, 10, 5, 10, 10, 10, 6, 0]
    lines.append("  ".join(h.ljust(w) if w else h for h, w in zip(head, widths)))
    for r in rows:
        cells = [r[0], r[1], r[2], fmt(r[3], 1), r[4], fmt(r[5], 1), fmt(r[6], 2), r[7]]
        lines.append("  ".join(c.ljust(w) if w else c for c, w in zip(cells, widths)).rstrip())
    lines.append("")
    lines.append(f"gfx and peer in Mpx/s (text Mch/s, blocks M/s); ratio = gfx / best peer; "
                 f"{len(missed)} of {len(rows)} rows miss a target")
    text = "\n".join(lines) + "\n"
    with open(os.path.join(outdir, "summary.txt"), "w") as f:
        f.write(text)
    with open(os.path.join(outdir, "summary.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["family", "size", "path", "unit", "gfx", "best_peer", "peer", "ratio",
                    "missed"])
        for r in rows:
            w.writerow([r[0], r[1], r[2], unit_of(r[0]), fmt(r[3], 2), r[4], fmt(r[5], 2),
                        fmt(r[6], 3), r[7]])
    # The Markdown form for the performance notes.
    with open(os.path.join(outdir, "summary.md"), "w") as f:
        f.write("| family | size | path | gfx | best peer | peer | ratio | missed |\n")
        f.write("|---|---|---|--:|---|--:|--:|---|\n")
        for r in rows:
            ratio = fmt(r[6], 2)
            if r[7]:
                ratio = f"**{ratio}**"
            f.write(f"| {r[0]} | {r[1]} | {r[2]} | {fmt(r[3], 1)} | {r[4]} | {fmt(r[5], 1)} "
                    f"| {ratio} | {r[7]} |\n")
        f.write(f"\n{len(missed)} of {len(rows)} rows miss a target. Throughput in Mpx/s "
                "(text Mch/s, blocks M/s).\n")
    with open(os.path.join(outdir, "missed.md"), "w") as f:
        if not missed:
            f.write("Every target is met.\n")
        else:
            f.write("| family | size | path | gfx | best peer | ratio | missed |\n")
            f.write("|---|---|---|--:|---|--:|---|\n")
            for r in missed:
                f.write(f"| {r[0]} | {r[1]} | {r[2]} | {fmt(r[3], 1)} | {r[4]} | "
                        f"{fmt(r[6], 2)} | {r[7]} |\n")
    sys.stdout.write(text)
    if not rows and not any(split_name(k)[0].startswith("Sweep") for k in medians):
        print("no benchmark results", file=sys.stderr)
        return 1
    return 1 if errors else 0


def instructions(listing, dumpdir, out):
    totals = {}
    for name in os.listdir(dumpdir):
        if not name.startswith("callgrind.out."):
            continue
        desc, total = None, None
        with open(os.path.join(dumpdir, name)) as f:
            for line in f:
                if line.startswith("desc: Trigger: Client Request: "):
                    desc = line.split(": ", 3)[3].strip()
                elif line.startswith("totals:") or line.startswith("summary:"):
                    total = int(line.split()[1])
        if desc:
            totals[desc] = total or 0
    rows, paths = {}, []
    with open(listing) as f:
        for line in f:
            name, units, unit = line.split()
            family, path = name.split("/")
            if path not in paths:
                paths.append(path)
            rows.setdefault(family, {"unit": unit})[path] = totals.get(name, 0) / int(units)
    if not rows or not totals:
        print("no instruction counts found", file=sys.stderr)
        return 1
    with open(out, "w") as f:
        f.write("| export | per | " + " | ".join(paths) + " |\n")
        f.write("|---|---|" + "--:|" * len(paths) + "\n")
        for family, r in rows.items():
            f.write(f"| GFX{family} | {r['unit']} | " +
                    " | ".join(f"{r.get(p, 0):.2f}" for p in paths) + " |\n")
    with open(out) as f:
        sys.stdout.write(f.read())
    return 0


def machine(builddir):
    info = {}
    with open("/proc/cpuinfo") as f:
        for line in f:
            key, _, value = line.partition(":")
            info.setdefault(key.strip(), value.strip())
    model = (f"{info.get('model name', '?')} (family {info.get('cpu family', '?')}, "
             f"model {info.get('model', '?')}, {info.get('cpu MHz', '?')} MHz)")
    flags = info.get("flags", "").split()
    isas = [i for i in ["mmx", "sse2", "ssse3", "sse4_1", "sse4_2", "avx", "avx2", "bmi2", "fma",
                        "avx512f", "avx512bw", "erms", "fsrm"] if i in flags]
    cache = {}
    with open(os.path.join(builddir, "CMakeCache.txt")) as f:
        for line in f:
            m = re.match(r"([A-Za-z_]+):[A-Z]+=(.*)", line)
            if m:
                cache[m.group(1)] = m.group(2)
    compiler = cache.get("CMAKE_CXX_COMPILER", "c++")
    version = subprocess.run([compiler, "--version"], capture_output=True,
                             text=True).stdout.splitlines()[0]
    command = ""
    cc = os.path.join(builddir, "compile_commands.json")
    if os.path.exists(cc):
        with open(cc) as f:
            for entry in json.load(f):
                if "/gfx/" in entry["file"]:
                    command = entry.get("command", "")
                    break
    words = [w for w in command.split() if w.startswith(("-O", "-m", "-f", "-std", "-D"))]
    cores = os.cpu_count()
    caches = ""
    results = os.path.join(builddir, "results.json")
    if os.path.exists(results):
        with open(results) as f:
            context = json.load(f).get("context", {})
        caches = ", ".join(f"L{c['level']} {c['type'].lower()} {c['size'] // 1024} KiB"
                           for c in context.get("caches", []))
    core = os.environ.get("GFX_BENCH_CPU")
    pinned = f"runs pinned to core {core} with taskset" if core else "runs not pinned"
    out = [f"- CPU: {model}, {cores} logical processors, {pinned}",
           f"- Caches (per core, L3 shared): {caches or '?'}",
           f"- Instruction sets: {' '.join(isas)}",
           f"- Compiler: {version}",
           f"- Build: GFX_ISA={cache.get('GFX_ISA', '?')}, CMAKE_BUILD_TYPE="
           f"{cache.get('CMAKE_BUILD_TYPE', '') or '(default)'}",
           f"- Library flags: `{' '.join(words)}`"]
    peers = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Version}\\n",
                            "libyuv-dev", "libpixman-1-dev", "libsdl2-gfx-dev",
                            "libbenchmark-dev"], capture_output=True, text=True).stdout
    out.append("- Peers: " + ", ".join(p.replace(" ", " ") for p in peers.split("\n") if p))
    print("\n".join(out))
    return 0


def fill(doc, section, path):
    with open(doc) as f:
        text = f.read()
    with open(path) as f:
        body = f.read().rstrip("\n")
    begin, end = f"<!-- begin:{section} -->", f"<!-- end:{section} -->"
    if begin not in text or end not in text:
        print(f"{doc} has no section {section}", file=sys.stderr)
        return 1
    head, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    with open(doc, "w") as f:
        f.write(f"{head}{begin}\n{body}\n{end}{tail}")
    return 0


def main(argv):
    commands = {"summary": (summarise, 2), "instructions": (instructions, 3),
                "machine": (machine, 1), "fill": (fill, 3)}
    if len(argv) < 2 or argv[1] not in commands or len(argv) != commands[argv[1]][1] + 2:
        print(__doc__, file=sys.stderr)
        return 2
    return commands[argv[1]][0](*argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
