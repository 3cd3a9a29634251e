#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Plots throughput against span size from the benchmark CSV.

  plot_bench.py BENCH.csv OUTDIR [TITLE]

BENCH.csv is the bench.csv that scripts/bench_report.py writes (one median
per benchmark). For each of add, blend, fill and copy it draws the Sweep
benchmarks' Mpx/s against the span in pixels, both axes logarithmic: every
gfx path, and the best peer at each size (its name at each point), into
OUTDIR/bench-<family>.svg.
"""

import csv
import os
import sys
from collections import defaultdict

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

FAMILIES = {"Add": "GFXAddBMP", "Blend": "GFXBlendBMP", "Fill": "GFXFill", "Copy": "GFXSIMDBlit"}
PATH_LABEL = {"gfx": "gfx", "gfxplain": "gfx plain", "gfxmmx": "gfx MMX switch",
              "gfxsse": "gfx SSE switch"}
# Bandwidth baselines are drawn apart from the peers.
BASELINES = {"memset", "ntcopy"}


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    title = argv[3] if len(argv) > 3 else ""
    data = defaultdict(lambda: defaultdict(dict))  # family -> who -> size -> rate
    with open(argv[1]) as f:
        for row in csv.DictReader(f):
            if row["family"].startswith("Sweep"):
                family = row["family"][len("Sweep"):]
                data[family][row["who"]][int(row["size"])] = float(row["rate_per_s_millions"])
    written = 0
    for family, export in FAMILIES.items():
        runs = data.get(family)
        if not runs:
            continue
        fig, ax = plt.subplots(figsize=(7, 4.2))
        for who in sorted(w for w in runs if w.startswith("gfx")):
            sizes = sorted(runs[who])
            ax.plot(sizes, [runs[who][n] for n in sizes], marker="o",
                    label=PATH_LABEL.get(who, who))
        peers = [w for w in runs if not w.startswith("gfx") and w not in BASELINES]
        sizes = sorted({n for w in peers for n in runs[w]})
        if sizes:
            best = [max(peers, key=lambda w: runs[w].get(n, 0)) for n in sizes]
            ax.plot(sizes, [runs[b][n] for b, n in zip(best, sizes)], marker="s", ls="--",
                    color="black", label="best peer (" + ", ".join(sorted(set(best))) + ")")
        for who in sorted(w for w in runs if w in BASELINES):
            sizes = sorted(runs[who])
            ax.plot(sizes, [runs[who][n] for n in sizes], ls=":", color="grey",
                    label=f"{who} (bandwidth baseline)")
        ax.set_xscale("log", base=2)
        ax.set_yscale("log")
        ax.set_xlabel("span (pixels)")
        ax.set_ylabel("Mpx/s")
        ax.set_title(f"{export}: throughput against span size" + (f" ({title})" if title else ""))
        ax.grid(True, which="both", alpha=0.3)
        ax.legend(fontsize="small")
        fig.tight_layout()
        fig.savefig(os.path.join(argv[2], f"bench-{family.lower()}.svg"))
        plt.close(fig)
        written += 1
    if not written:
        print("no Sweep benchmarks in " + argv[1], file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
