#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads the benchmark results and prints what scripts/bench.sh shows.

  bench_report.py summary RESULTS.json OUTDIR [HELD.json ...]
      The summary table on stdout, as OUTDIR/summary.txt and as
      OUTDIR/summary.csv, in Markdown as OUTDIR/summary.md with the rows
      that miss a target in OUTDIR/missed.md; every median, with its number
      of repetitions and their spread, as OUTDIR/bench.csv. Each HELD.json
      holds peer rows run again held to the build's instruction set (pixman
      under PIXMAN_DISABLE): they count as the peers' held twins. Exits 1
      when a benchmark reported an error or nothing ran.
  bench_report.py instructions LIST DUMPDIR OUT.md
      The instruction counts of gfx_instructions under callgrind as a
      Markdown table.
  bench_report.py machine BUILDDIR
      A Markdown description of the run in BUILDDIR, from its results: the
      processor, caches, instruction sets and cores of the machine it ran
      on, the compiler and flags, and which code the peers ran (libyuv's
      CPU flags full and held, PIXMAN_DISABLE of each run).
  bench_report.py fill DOC SECTION FILE
      Replaces the text between <!-- begin:SECTION --> and
      <!-- end:SECTION --> in DOC with the contents of FILE.

The table has a row for each family, size and gfx path: gfx's throughput;
the best peer held to the build's instruction set, its throughput and
ratio = gfx / it (like for like); the best peer on all the machine has and
full = gfx / it; for the lines, limit = gfx / Line_limit at the same size
(the Bresenham line's stores alone: 1 is at the limit); the spread of the
repetitions (their interquartile range over the median, the largest of the
row's figures, marked over 10 %); and the targets the row misses. The
targets are judged like for like; on the AVX2 build a wide or SSE-switch
row below 1 against the best full peer misses too (the streaming copy
excepted, held against ntcopy alone at 0.95), and the Bresenham line misses when
it is slower than its limit / 1.15.

Benchmark names are Family_who/size: who is gfx (the library's default wide
path), gfxplain, gfxmmx or gfxpairs (the MMX path with the SSE switch
clear), gfxsse or gfxstream (the SSE switch set), a baseline (memset,
ntcopy, limit: never a peer), a peer, or a peer's held twin (the peer's
name and "held": libyuvheld masks libyuv's CPU flags in the same run,
pixmanheld comes from a HELD.json). Throughput is in pixels (characters for
text, blocks for the allocator) per second.
"""

import csv
import json
import os
import re
import statistics
import subprocess
import sys
from collections import defaultdict

PATHS = {"gfx": "wide", "gfxplain": "plain", "gfxmmx": "mmx", "gfxpairs": "mmx",
         "gfxsse": "sse", "gfxstream": "sse"}
# The default benchmark of these families sets the SSE switch.
SSE_DEFAULT = {"Blend", "Monotone"}

# Baselines, never a peer: memset and ntcopy compared in bytes touched, and
# the lines' limit (Line_limit: the Bresenham line's stores alone) in time.
BASELINES = {"memset", "ntcopy", "limit"}
# The line families reported against the limit at the same size, and the
# factor the Bresenham line (Line) may be slower than the limit.
LIMITED = {"Line", "AALine", "BlendLine"}
LINE_LIMIT = 1.15
# A peer's twin held to the build's instruction set: Family_<peer>held.
HELD = "held"
# The spread across repetitions over which a row is marked.
NOISY = 0.10
# Nanoseconds per time unit of the results.
NS = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}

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
AGAINST_SDL = {"Line": 1.5, "AALine": 1.5, "BlendLine": 1.5, "String": 10.0}
# The streaming copy against the plain non-temporal copy loop: the same work.
STREAM_COPY = 0.95
LARGE = 1 << 24
TEXT = {"String", "PutChr", "AddChr", "SubChr"}
LINES = {"Line", "AALine", "BlendLine", "HLine", "VLine"}
# Reported without a peer target: the allocator (its own scaling benchmark
# judges it; Churn sets it beside aligned_alloc, which keeps no registry, for
# scale) and the one-call-per-value exports measured against inlined code.
NO_PEER_TARGET = {"Alloc", "FreeOldest", "Churn", "Pset", "DecodeRGB"}
BLOCKS = {"Alloc", "FreeOldest", "Churn"}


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
    return 1e3 / (b["real_time"] * NS[b["time_unit"]])  # iterations per us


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


def held_name(name):
    """AddBMP_pixman/4096 -> AddBMP_pixmanheld/4096: a peer's held twin.
    None for the library's own rows and the baselines."""
    family, who, _ = split_name(name)
    if who in PATHS or who in BASELINES or who.endswith(HELD):
        return None
    base, sep, arg = name.partition("/")
    return f"{base}{HELD}{sep}{arg}"


def load(path, held=False):
    """The context, each benchmark's median run, the real times in ns of its
    repetitions, and the errors. Of a held file (peer rows run again, held
    to the build's instruction set) only the peers are kept, each renamed to
    its held twin."""
    with open(path) as f:
        data = json.load(f)
    medians, times, errors = {}, defaultdict(list), []
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"])
        if held:
            name = held_name(name)
            if name is None:
                continue
        if b.get("error_occurred"):
            errors.append(f"{name}: {b.get('error_message', '')}")
            continue
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[name] = b  # the median wins over a plain run
            continue
        times[name].append(b["real_time"] * NS[b["time_unit"]])
        medians.setdefault(name, b)  # one repetition has no aggregates
    # The order the program lists them in, not the order the repetitions
    # ended in.
    listed = sorted(medians, key=lambda k: (medians[k].get("family_index", 0),
                                            medians[k].get("per_family_instance_index", 0)))
    return data.get("context", {}), {k: medians[k] for k in listed}, times, errors


def spread_of(times):
    """The interquartile range of the repetitions' times over their median:
    how far the middle half of them lie apart. None for fewer than three."""
    if len(times) < 3:
        return None
    q1, median, q3 = statistics.quantiles(times, n=4, method="inclusive")
    return (q3 - q1) / median


def summarise(results, outdir, *held_results):
    context, medians, times, errors = load(results)
    for path in held_results:
        _, m, t, e = load(path, held=True)
        medians.update(m)
        times.update(t)
        errors += e
    for e in errors:
        print(f"benchmark error: {e}", file=sys.stderr)
    isa = context.get("gfx_isa")
    table = defaultdict(dict)  # (family, n) -> who -> (Mpx/s, spread)
    order = []
    with open(os.path.join(outdir, "bench.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["name", "family", "who", "size", "rate_per_s_millions", "real_time_ns",
                    "repetitions", "spread"])
        for name, b in medians.items():
            family, who, n = split_name(name)
            r = rate(b)
            s = spread_of(times[name])
            ns = b["real_time"] * NS[b["time_unit"]]
            w.writerow([name, family, who, n, f"{r:.3f}", f"{ns:.1f}", max(1, len(times[name])),
                        "" if s is None else f"{s:.4f}"])
            if family.startswith("Sweep"):
                continue
            if (family, n) not in table:
                order.append((family, n))
            table[(family, n)][who] = (r, s)

    def baseline(family, who):
        return table.get((family, LARGE), {}).get(who, (None,))[0]

    def best(peers):
        return max(peers, key=lambda p: peers[p][0]) if peers else None

    memcpy, memset, ntcopy = baseline("Blit", "memcpy"), baseline("Fill", "memset"), baseline(
        "Blit", "ntcopy")
    rows = []
    for family, n in order:
        entry = table[(family, n)]
        gfx = {path_of(family, who): f[0] for who, f in entry.items() if path_of(family, who)}
        limit = table.get(("Line", n), {}).get("limit") if family in LIMITED else None
        for who in sorted(entry, key=lambda x: (x != "gfx", x)):
            path = path_of(family, who)
            if not path:
                continue
            g, g_spread = entry[who]
            if (family, path) == ("Blit", "sse"):  # a streaming copy: the same work
                full = {p: f for p, f in entry.items() if p == "ntcopy"}
                held = full
            elif family in AGAINST_SDL:
                full = {p: f for p, f in entry.items() if p == "sdl2gfx"}
                held = full
            else:
                peers = {p: f for p, f in entry.items() if p not in PATHS and p not in BASELINES}
                full = {p: f for p, f in peers.items() if not p.endswith(HELD)}
                # A peer without a held twin runs the same code on either level.
                held = {p: f for p, f in peers.items() if p.endswith(HELD) or p + HELD not in peers}
            hbest, fbest = best(held), best(full)
            ratio = g / held[hbest][0] if hbest else None
            full_ratio = g / full[fbest][0] if fbest else None
            to_limit = g / limit[0] if limit else None
            miss = []
            if path != "plain" and hbest and family not in NO_PEER_TARGET:
                need = STREAM_COPY if (family, path) == ("Blit", "sse") \
                    else AGAINST_SDL.get(family, 1.0)
                if ratio < need:
                    miss.append(f"{hbest}>={need:g}x")
            # The AVX2 build's wide paths also against the peers' widest code,
            # where that is another figure than the held one.
            if (isa == "AVX2" and path not in ("plain", "mmx") and (family, path) != ("Blit", "sse")
                    and family not in NO_PEER_TARGET and family not in AGAINST_SDL
                    and fbest and fbest != hbest and full_ratio < 1.0):
                miss.append(f"full {fbest}>=1x")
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
            if family == "Line" and to_limit is not None and to_limit < 1 / LINE_LIMIT:
                miss.append(f"limit {to_limit:.3f}<1/{LINE_LIMIT:g}")
            if path == "plain" and family in VECTORISABLE:
                wide = max((r for p, r in gfx.items() if p != "plain"), default=None)
                if wide and g < wide / 2:
                    miss.append(f"plain {g / wide:.2f}<0.5 of wide")
            shown = [g_spread, held[hbest][1] if hbest else None, full[fbest][1] if fbest else None,
                     limit[1] if limit else None]
            spread = max((s for s in shown if s is not None), default=None)
            rows.append({
                "family": family, "size": size_label(family, n), "path": path, "gfx": g,
                "held": hbest, "held_rate": held[hbest][0] if hbest else None, "ratio": ratio,
                "full": fbest, "full_rate": full[fbest][0] if fbest else None,
                "full_ratio": full_ratio, "limit": to_limit, "spread": spread,
                "noisy": spread is not None and spread > NOISY, "missed": "; ".join(miss)})
    missed = [r for r in rows if r["missed"]]
    noisy = [r for r in rows if r["noisy"]]
    reps = max((len(t) for t in times.values()), default=1)

    def fmt(x, digits):
        return "-" if x is None else f"{x:.{digits}f}"

    def pct(r):
        if r["spread"] is None:
            return "-"
        return f"{100 * r['spread']:.1f}%" + ("!" if r["noisy"] else "")

    def cells(r):
        return [r["family"], r["size"], r["path"], fmt(r["gfx"], 1), r["held"] or "-",
                fmt(r["held_rate"], 1), fmt(r["ratio"], 2), r["full"] or "-",
                fmt(r["full_rate"], 1), fmt(r["full_ratio"], 2), fmt(r["limit"], 2), pct(r),
                r["missed"]]

    head = ["family", "size", "path", "gfx", "held peer", "peer", "ratio", "full peer", "peer",
            "full", "limit", "spread", "missed"]
    footer = [
        f"gfx and peers: the median of {reps} repetition{'s' if reps != 1 else ''}, in Mpx/s "
        "(text Mch/s, blocks M/s).",
        "ratio = gfx / the best peer held to the build's instruction set (a peer with no held "
        "twin runs the same code on either); full = gfx / the best peer on all the machine "
        "has; limit = gfx / Line_limit, the line's stores alone (1 is at the limit).",
        "spread = the interquartile range of the repetitions' times over their median, the "
        f"largest of the row's figures; ! over {100 * NOISY:g}% ({len(noisy)} rows).",
        f"{len(missed)} of {len(rows)} rows miss a target: like for like"
        + (", and against the full peers on the AVX2 build" if isa == "AVX2" else "") + "."]
    widths = [12, 10, 5, 10, 13, 10, 6, 13, 10, 6, 6, 7, 0]
    lines = ["  ".join(h.ljust(w) if w else h for h, w in zip(head, widths))]
    for r in rows:
        lines.append("  ".join(c.ljust(w) if w else c for c, w in zip(cells(r), widths)).rstrip())
    text = "\n".join(lines + [""] + footer) + "\n"
    with open(os.path.join(outdir, "summary.txt"), "w") as f:
        f.write(text)
    with open(os.path.join(outdir, "summary.csv"), "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["family", "size", "path", "unit", "gfx", "held_peer", "held_peer_rate", "ratio",
                    "full_peer", "full_peer_rate", "full_ratio", "limit_ratio", "spread", "noisy",
                    "missed"])
        for r in rows:
            w.writerow([r["family"], r["size"], r["path"], unit_of(r["family"]), fmt(r["gfx"], 2),
                        r["held"] or "-", fmt(r["held_rate"], 2), fmt(r["ratio"], 3),
                        r["full"] or "-", fmt(r["full_rate"], 2), fmt(r["full_ratio"], 3),
                        fmt(r["limit"], 3), fmt(r["spread"], 4), int(r["noisy"]), r["missed"]])

    def markdown(f, rows):
        f.write("| " + " | ".join(head) + " |\n")
        f.write("|---|---|---|--:|---|--:|--:|---|--:|--:|--:|--:|---|\n")
        for r in rows:
            c = cells(r)
            if r["missed"]:
                c[6] = f"**{c[6]}**"
            if r["noisy"]:
                c[11] = f"**{c[11]}**"
            f.write("| " + " | ".join(c) + " |\n")
        f.write("\n" + " ".join(footer) + "\n")

    # The Markdown form for the performance notes.
    with open(os.path.join(outdir, "summary.md"), "w") as f:
        markdown(f, rows)
    with open(os.path.join(outdir, "missed.md"), "w") as f:
        if missed:
            markdown(f, missed)
        else:
            f.write("Every target is met.\n")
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
    """What the run in BUILDDIR ran on, from its results: the processor and
    cores as the benchmark program found them, and which code the peers
    ran."""
    def context_of(path):
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return json.load(f).get("context", {})

    context = context_of(os.path.join(builddir, "results.json")) or {}
    held_dir = os.path.join(builddir, "pixmanheld")
    held = context_of(os.path.join(held_dir, "results.json"))
    model = (f"{context.get('cpu_model', '?')} (family {context.get('cpu_family', '?')}, "
             f"model {context.get('cpu_model_number', '?')}, "
             f"{context.get('mhz_per_cpu', '?')} MHz)")
    flags = context.get("cpu_flags", "").split()
    isas = [i for i in ["mmx", "sse2", "ssse3", "sse4_1", "sse4_2", "avx", "avx2", "bmi2", "fma",
                        "avx512f", "avx512bw", "gfni", "erms", "fsrm"] if i in flags]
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
    caches = ", ".join(f"L{c['level']} {c['type'].lower()} {c['size'] // 1024} KiB"
                       for c in context.get("caches", []))
    cores = context.get("cpu_affinity")
    if not cores:
        pinned = "cores the run might use unknown"
    elif re.fullmatch(r"[0-9]+", cores):
        pinned = f"runs pinned to core {cores}"
    else:
        pinned = f"runs on cores {cores}"
    isa = context.get("gfx_isa", cache.get("GFX_ISA", "?"))
    load = " ".join(f"{x:.1f}" for x in context.get("load_avg", [])) or "?"
    load += f" (1, 5 and 15 minutes) on {context.get('num_cpus', '?')} logical processors"
    out = [f"- CPU: {model}, {context.get('num_cpus', '?')} logical processors, {pinned}",
           f"- Caches (per core, L3 shared): {caches or '?'}",
           f"- Load average as the run began: {load}",
           f"- Instruction sets: {' '.join(isas) or '?'}",
           f"- Compiler: {version}",
           f"- Build: GFX_ISA={isa}, CMAKE_BUILD_TYPE="
           f"{cache.get('CMAKE_BUILD_TYPE', '') or '(default)'}",
           f"- Library flags: `{' '.join(words)}`"]
    peers = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Version}\\n",
                            "libyuv-dev", "libpixman-1-dev", "libsdl2-gfx-dev",
                            "libbenchmark-dev"], capture_output=True, text=True).stdout
    out.append("- Peers: " + ", ".join(dict.fromkeys(p for p in peers.split("\n") if p)))
    if "libyuv_flags" in context:
        out.append(f"- libyuv finds (TestCpuFlag): {context['libyuv_flags']}; its held rows "
                   f"(libyuvheld) mask them with {context.get('libyuv_held_mask', '?')} to "
                   f"{context.get('libyuv_held_flags', '?')}")
    disabled = context.get("pixman_disable")
    full = f'PIXMAN_DISABLE="{disabled}"' if disabled else "PIXMAN_DISABLE unset"
    if held is not None:
        said = []
        log = os.path.join(held_dir, "bench.log")
        if os.path.exists(log):
            with open(log) as f:
                said = [line.strip() for line in f if line.startswith("pixman: ")]
        out.append(f"- pixman: {full}; its held rows (pixmanheld) in a second run "
                   f"with PIXMAN_DISABLE=\"{held.get('pixman_disable', '?')}\""
                   + (f" ({'; '.join(said)})" if said else ""))
    elif isa == "AVX2" and "pixman_disable" in context:
        out.append(f"- pixman: {full}; held to AVX2 it is the same: its x86-64 code goes up to "
                   "SSSE3")
    out.append("- Not held: SDL2_gfx and the loops of the benchmarks (plain code), and "
               "glibc's memcpy and memset, which pick their own code")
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
    # The number of arguments of each command, and whether more may follow.
    commands = {"summary": (summarise, 2, True), "instructions": (instructions, 3, False),
                "machine": (machine, 1, False), "fill": (fill, 3, False)}
    command = commands.get(argv[1]) if len(argv) >= 2 else None
    if (command is None or len(argv) < command[1] + 2
            or (len(argv) > command[1] + 2 and not command[2])):
        print(__doc__, file=sys.stderr)
        return 2
    return commands[argv[1]][0](*argv[2:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
