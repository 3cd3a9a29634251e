# SPDX-License-Identifier: MIT
"""Runs the Python code blocks of Markdown files, each file's in order and in
one namespace of its own, in the current folder; fails on the first error,
and when they write no picture."""

import os
import re
import sys

ran = 0
for path in sys.argv[1:]:
    text = open(path, encoding="utf-8").read()
    blocks = re.findall(r"^```python\n(.*?)^```", text, flags=re.S | re.M)
    if not blocks:
        sys.exit(f"{path}: no python code blocks")
    namespace = {"__name__": "__tutorial__"}
    for number, block in enumerate(blocks, 1):
        try:
            exec(compile(block, f"{path} block {number}", "exec"), namespace)
        except Exception:
            print(f"{path}: block {number} failed:\n{block}", file=sys.stderr)
            raise
    ran += len(blocks)
written = [name for name in os.listdir(".") if name.endswith((".ppm", ".png"))]
if not written:
    sys.exit("the tutorial wrote no picture")
print(f"tutorial: {ran} blocks ran; wrote {', '.join(sorted(written))}")
