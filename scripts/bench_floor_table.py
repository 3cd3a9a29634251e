#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The table of the floor benchmark (bench/floor_bench.cpp, run by
scripts/bench_floor.sh) from Google Benchmark's JSON output.

Each benchmark is named group/row/WxH/who. A group pairs two builds or
paths: ours and a peer. For each row and size the table gives both
throughputs (the median of the repetitions, or the one run), their ratio
ours / peer (above 1: ours is faster) and the target the ratio has.

Usage: bench_floor_table.py results.json outdir [--smoke]
Writes outdir/summary.txt (the table as printed) and outdir/summary.csv.
With --smoke it checks that every row ran at the smallest size, without
errors, and prints one line instead of the table. Exits 1 when a row is
missing or failed.
"""
import csv
import json
import os
import sys

# group: (title, who is ours, who is the peer, target ratio per side)
GROUPS = {
    "pixman": ("gfx MMX rung vs pixman MMX (PIXMAN_DISABLE=\"sse2 ssse3\")",
               "gfx", "pixman", {64: 1.0, 512: 1.0, 4096: 1.0}),
    "rung": ("MMX rung vs SSE2 rung (same calls, same switches)",
             "mmx", "sse2", {64: 1 / 2.2, 512: 1 / 2.2, 4096: 1 / 1.1}),
    "path": ("floor build: plain path (ours) vs MMX path (peer)",
             "plain", "wide", {}),
}
SIDES = (64, 512, 4096)


def load(path):
    with open(path) as f:
        data = json.load(f)
    rates, errors = {}, []
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("error_occurred"):
            errors.append(f"{name}: {b.get('error_message', 'error')}")
            continue
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if "items_per_second" not in b:
            continue
        # The median where there are repetitions, else the single run.
        if b.get("run_type") == "aggregate" or name not in rates:
            rates[name] = b["items_per_second"]
    return data.get("context", {}), rates, errors


def rows_of(rates):
    """(group, row, side) in the order of the run, from the names seen."""
    order = []
    for name in rates:
        parts = name.split("/")
        if len(parts) != 4 or parts[0] not in GROUPS:
            continue
        group, row, size, _ = parts
        key = (group, row, int(size.split("x")[0]))
        if key not in order:
            order.append(key)
    return order


def mpx(rate):
    return f"{rate / 1e6:.0f}" if rate >= 100e6 else f"{rate / 1e6:.1f}"


def main():
    args = [a for a in sys.argv[1:] if a != "--smoke"]
    smoke = "--smoke" in sys.argv[1:]
    if len(args) != 2:
        sys.exit(__doc__)
    context, rates, errors = load(args[0])
    out = args[1]
    os.makedirs(out, exist_ok=True)

    keys = rows_of(rates)
    missing = []
    lines, records = [], []
    met = total = 0
    misses = []
    for gkey, (title, ours_who, peer_who, targets) in GROUPS.items():
        group_keys = [k for k in keys if k[0] == gkey]
        if not group_keys:
            continue
        lines.append("")
        lines.append(title)
        header = f"  {'row':<26} {'size':>9} {'ours Mpx/s':>11} {'peer Mpx/s':>11} " \
                 f"{'ratio':>7} {'target':>7}  met"
        lines.append(header)
        lines.append("  " + "-" * (len(header) - 2))
        for _, row, side in group_keys:
            base = f"{gkey}/{row}/{side}x{side}/"
            ours, peer = rates.get(base + ours_who), rates.get(base + peer_who)
            if ours is None or peer is None:
                missing.append(base + (ours_who if ours is None else peer_who))
                continue
            ratio = ours / peer
            target = targets.get(side)
            ok = "" if target is None else ("yes" if ratio >= target else "NO")
            if target is not None:
                total += 1
                if ratio >= target:
                    met += 1
                else:
                    misses.append(f"{gkey} {row} {side}x{side}: {ratio:.2f}, target "
                                  f"{target:.2f} (ours needs {target / ratio:.2f}x)")
            tgt = "" if target is None else f">={target:.2f}"
            lines.append(f"  {row:<26} {f'{side}x{side}':>9} {mpx(ours):>11} {mpx(peer):>11} "
                         f"{ratio:>7.2f} {tgt:>7}  {ok}")
            records.append({"group": gkey, "row": row, "size": f"{side}x{side}",
                            "ours_items_per_second": f"{ours:.0f}",
                            "peer_items_per_second": f"{peer:.0f}",
                            "ratio": f"{ratio:.3f}",
                            "target": "" if target is None else f"{target:.3f}", "met": ok})

    # Every row of the run at every size it should have.
    sides = (64,) if smoke else SIDES
    for gkey, row in dict.fromkeys((k[0], k[1]) for k in keys):
        for side in sides:
            if (gkey, row, side) not in keys:
                missing.append(f"{gkey}/{row}/{side}x{side}")

    if total:
        lines.append("")
        lines.append(f"targets met: {met} of {total}")
        lines += ["  missed: " + m for m in misses]
    note = []
    if context.get("pixman_disable") != "sse2 ssse3":
        note.append(f"PIXMAN_DISABLE was '{context.get('pixman_disable', '')}', "
                    "not 'sse2 ssse3': the pixman rows are not pixman's MMX code")
    if "sse2_library" not in context:
        note.append("no SSE2 library was loaded: no rows against the SSE2 rung")
    lines += ["note: " + n for n in note]
    text = "\n".join(lines).lstrip("\n") + "\n"

    with open(os.path.join(out, "summary.txt"), "w") as f:
        f.write(text)
    if records:
        with open(os.path.join(out, "summary.csv"), "w", newline="") as f:
            w = csv.DictWriter(f, fieldnames=list(records[0]))
            w.writeheader()
            w.writerows(records)

    for e in errors:
        print(f"bench_floor: {e}", file=sys.stderr)
    for m in missing:
        print(f"bench_floor: no result for {m}", file=sys.stderr)
    if smoke:
        print(f"bench_floor: {len(records)} rows ran at 64x64, "
              f"{'no errors' if not errors and not missing else 'with errors'}")
    else:
        sys.stdout.write(text)
    sys.exit(1 if errors or missing or not records else 0)


if __name__ == "__main__":
    main()
