#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the instructions of a 32-bit floor build (libgfx.so or gfx.dll).

The floor runs on every processor whose switches the host may set: plain
paths on a Pentium, MMX paths on a Pentium MMX, integer-SSE paths on a
Pentium III. From the disassembly of the library's own functions (every
function reachable from an export, and those named for the library), it
checks that

  - no XMM or YMM register, no SSE2-or-later instruction, no SSE state
    instruction, and (with --no-cmov) no cmov, fcmov or fcomi appears;
  - no x87 instruction appears at all, so none can run between an MMX
    instruction and its EMMS;
  - the instructions SSE adds to the MMX registers appear only in what the
    three exports with an integer-SSE path reach;
  - the 19 exports that never touch the MMX state reach no MMX instruction.

Usage: floor_check.py [--objdump OBJDUMP] [--no-cmov] LIBRARY
"""
import argparse
import re
import subprocess
import sys

SSE_EXPORTS = {"GFXBlendBMP", "GFXMonotone", "GFXSIMDBlit"}
NO_MMX_EXPORTS = {
    "GFXEnableMMX", "GFXEnableSSE", "GFXAlloc", "GFXFree", "GFXSetLayerAlpha", "GFXOverlay",
    "GFXAddSliceNoise", "GFXSIMDBlitTable", "GFXDecodeRGB", "GFXDisplace", "GFXDrawLine",
    "GFXDrawAALine", "GFXAddMonoBMP", "GFXSubMonoBMP", "GFXPutMonoBMP", "GFXAddMonoFontChr",
    "GFXSubMonoFontChr", "GFXPutMonoFontChr", "GFXDrawString",
}
# What SSE adds on the MMX registers, and the cache and ordering hints.
SSE_INTEGER = re.compile(
    r"^(pmulhuw|pshufw|pavgb|pavgw|pminub|pmaxub|pminsw|pmaxsw|pmovmskb|pinsrw|pextrw|psadbw"
    r"|maskmovq|movntq|prefetch\w*|sfence)$")
# SSE2 and later on general or MMX registers (their XMM forms show the
# register), and the SSE state.
LATER = re.compile(
    r"^(movnti|lfence|mfence|clflush\w*|paddq|psubq|pmuludq|movq2dq|movdq2q|pshufd|pshuflw"
    r"|pshufhw|movdq[au]|ldmxcsr|stmxcsr|fxsave|fxrstor|v\w+|rdrand|rdseed)$")
WIDE_REGISTER = re.compile(r"%[xyz]mm\d")
MMX_REGISTER = re.compile(r"%mm\d")
CMOV = re.compile(r"^(cmov\w+|fcmov\w+|f?u?comip?)$")
# Instructions that the Pentium (P5) lacks although later processors treat
# them as hints: the long NOP and the branch-target marker.
P6_HINTS = re.compile(r"^(nop[lw]|endbr32)$")
X87 = re.compile(r"^f\w+$")
# Functions of the C runtime's start-up and shut-down, which are not the
# library's, in the shared object and the DLL.
RUNTIME = re.compile(
    r"^(_init|_fini|__do_global_dtors_aux|frame_dummy|register_tm_clones|deregister_tm_clones"
    r"|__x86\.get_pc_thunk\.\w+|.*@plt)$")


def disassemble(objdump, path):
    out = subprocess.run([objdump, "-d", "--no-show-raw-insn", "-w", path], check=True,
                         capture_output=True, text=True).stdout
    functions, order, name = {}, [], None
    for line in out.splitlines():
        m = re.match(r"^([0-9a-f]+) <(.+)>:$", line)
        if m:
            name = m.group(2)
            functions.setdefault(name, [])
            order.append(name)
            continue
        m = re.match(r"^\s*[0-9a-f]+:\s+(\S+)\s*(.*)$", line)
        if m and name is not None:
            mnemonic, operands = m.group(1), m.group(2)
            if mnemonic in ("rep", "repz", "repnz", "lock", "data16", "addr16") and operands:
                mnemonic, _, operands = operands.partition(" ")
            functions[name].append((mnemonic, operands))
    return functions


def callees(instructions, functions, here):
    found = set()
    for mnemonic, operands in instructions:
        if not (mnemonic.startswith("call") or mnemonic.startswith("j")):
            continue
        m = re.search(r"<([^>+]+)>", operands)
        if m and m.group(1) in functions and m.group(1) != here:
            found.add(m.group(1))
    return found


def reach(roots, functions):
    seen, todo = set(), list(roots)
    while todo:
        f = todo.pop()
        if f in seen or f not in functions:
            continue
        seen.add(f)
        todo.extend(callees(functions[f], functions, f))
    return seen


def export_name(f):
    # The DLL's symbols carry the 32-bit C convention's leading underscore.
    return f[1:] if f.startswith("_GFX") else f


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--objdump", default="objdump")
    ap.add_argument("--no-cmov", action="store_true")
    ap.add_argument("library")
    args = ap.parse_args()
    functions = disassemble(args.objdump, args.library)
    exports = {f for f in functions if re.match(r"^GFX[A-Za-z0-9]+$", export_name(f))}
    if len(exports) != 43:
        print(f"floor check: {len(exports)} exports found in the disassembly, not 43")
        return 1
    runtime = {f for f in functions if RUNTIME.match(f)}
    own = {f for f in functions if "gfx" in f.lower()} - runtime
    own |= reach(exports, functions) - runtime
    faults = []
    counts = {"mmx": 0, "sse-integer": 0, "emms": 0}
    for f in sorted(own):
        for mnemonic, operands in functions[f]:
            what = None
            if WIDE_REGISTER.search(operands):
                what = "an XMM or YMM register"
            elif LATER.match(mnemonic):
                what = "an instruction after the Pentium III's"
            elif args.no_cmov and CMOV.match(mnemonic):
                what = "a P6 instruction (cmov, fcmov, fcomi)"
            elif P6_HINTS.match(mnemonic):
                what = "a hint the Pentium lacks"
            elif X87.match(mnemonic):
                what = "an x87 instruction"
            if what:
                faults.append(f"{f}: {mnemonic} {operands}: {what}")
            if MMX_REGISTER.search(operands):
                counts["mmx"] += 1
            if SSE_INTEGER.match(mnemonic):
                counts["sse-integer"] += 1
            if mnemonic == "emms":
                counts["emms"] += 1
    sse_reach = reach({f for f in exports if export_name(f) in SSE_EXPORTS}, functions)
    for f in sorted(own - sse_reach):
        for mnemonic, operands in functions[f]:
            if SSE_INTEGER.match(mnemonic):
                faults.append(f"{f}: {mnemonic} {operands}: outside the integer-SSE paths")
    for e in sorted(f for f in exports if export_name(f) in NO_MMX_EXPORTS):
        for f in sorted(reach({e}, functions) - runtime):
            for mnemonic, operands in functions[f]:
                if MMX_REGISTER.search(operands) or mnemonic == "emms":
                    faults.append(f"{export_name(e)} reaches {f}: {mnemonic} {operands}")
    for line in faults[:50]:
        print("floor check:", line)
    print(f"floor check: {args.library}: {len(own)} functions, "
          f"{sum(len(functions[f]) for f in own)} instructions; {counts['mmx']} on MMX "
          f"registers, {counts['sse-integer']} integer-SSE, {counts['emms']} emms; "
          f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
