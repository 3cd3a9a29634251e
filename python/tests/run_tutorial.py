# SPDX-License-Identifier: MIT
"""Runs the Python code blocks of a Markdown file, in order, in one namespace,
in the current folder; fails on the first error, and when the tutorial
writes no picture."""

import os
import re
import sys

text = open(sys.argv[1], encoding="utf-8").read()
blocks = re.findall(r"^```python\n(.*?)^```", text, flags=re.S | re.M)
if not blocks:
    sys.exit(f"{sys.argv[1]}: no python code blocks")
namespace = {"__name__": "__tutorial__"}
for number, block in enumerate(blocks, 1):
    try:
        exec(compile(block, f"{sys.argv[1]} block {number}", "exec"), namespace)
    except Exception:
        print(f"tutorial block {number} failed:\n{block}", file=sys.stderr)
        raise
written = [name for name in os.listdir(".") if name.endswith((".ppm", ".png"))]
if not written:
    sys.exit("the tutorial wrote no picture")
print(f"tutorial: {len(blocks)} blocks ran; wrote {', '.join(sorted(written))}")
