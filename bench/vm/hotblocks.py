#!/usr/bin/env python3
"""Where a macro program's time goes beside where its instructions go.

Runs `ZRUN run MODULE` once under callgrind (instructions per address) and a
few times under `perf record -e cpu-clock` (time samples per address; this
works without hardware counters), groups the hot addresses of the zrun
binary into blocks of nearby code and prints each block's share of the time
and of the instructions. A block whose time share is well above its
instruction share waits: on a load, a branch resolved late, a division.
With --show, the block starting at an address is disassembled with both
counts per instruction. Use a Release build with -g1 (the code is the same
as without it) so that `--lines` can name the source of a block.

  hotblocks.py ZRUN MODULE.WZN [--runs=N] [--top=N] [--show=0xADDR] [--lines]
"""
import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile


def callgrind_costs(zrun, module, workdir):
    """Instructions per address of the zrun binary (callgrind --dump-instr)."""
    out = os.path.join(workdir, "cg.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--dump-instr=yes", f"--callgrind-out-file={out}",
                    zrun, "run", module], cwd=os.path.dirname(os.path.abspath(module)),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    costs = collections.Counter()
    names, addr, skip, in_zrun = {}, 0, False, False
    for line in open(out):
        if line.startswith(("ob=", "cob=")):
            # An object's number is named once, where it first appears,
            # in an ob= or a cob= line.
            m = re.match(r"c?ob=\((\d+)\)(?: (.*))?", line.strip())
            name = line.split("=", 1)[1].strip()
            if m:
                if m.group(2):
                    names[m.group(1)] = m.group(2)
                name = names.get(m.group(1), "")
            if line.startswith("ob="):
                in_zrun = os.path.realpath(name) == os.path.realpath(zrun)
            continue
        if not line.strip() or line[0].isalpha() or line[0] == "#":
            skip = skip or line.startswith("calls=")
            continue
        parts = line.split()
        a = parts[0]
        if a.startswith("+"):
            addr += int(a[1:], 0)
        elif a.startswith("-"):
            addr -= int(a[1:], 0)
        elif a != "*":
            addr = int(a, 0)
        if skip:  # the line after calls= is the call's inclusive cost
            skip = False
            continue
        if in_zrun and len(parts) > 2:
            costs[addr] += int(parts[2])
    return costs


def perf_samples(zrun, module, runs, workdir):
    """cpu-clock samples per address of the zrun binary."""
    symbols = {}
    for line in subprocess.run(["nm", zrun], capture_output=True, text=True).stdout.splitlines():
        p = line.split(" ", 2)
        if len(p) == 3 and p[0] and p[1] in "TtWw":
            symbols.setdefault(p[2], int(p[0], 16))
    samples = collections.Counter()
    for i in range(runs):
        data = os.path.join(workdir, f"perf{i}.data")
        subprocess.run(["perf", "record", "-q", "-e", "cpu-clock", "-F", "25000", "-o", data, zrun, "run", module],
                       cwd=os.path.dirname(os.path.abspath(module)), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        out = subprocess.run(["perf", "script", "--no-demangle", "-i", data, "-F", "ip,sym,symoff,dso"],
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            m = re.match(r"\s*[0-9a-f]+ (.*)\+0x([0-9a-f]+) \((.*)\)$", line)
            if m and m.group(3).endswith(os.path.basename(zrun)) and m.group(1) in symbols:
                samples[symbols[m.group(1)] + int(m.group(2), 16)] += 1
    return samples


def blocks_of(addresses, gap=24):
    blocks, current = [], []
    for a in sorted(addresses):
        if current and a - current[-1] > gap:
            blocks.append(current)
            current = []
        current.append(a)
    if current:
        blocks.append(current)
    return blocks


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("zrun")
    ap.add_argument("module")
    ap.add_argument("--runs", type=int, default=4)
    ap.add_argument("--top", type=int, default=20)
    ap.add_argument("--show")
    ap.add_argument("--lines", action="store_true")
    args = ap.parse_args()
    args.zrun = os.path.abspath(args.zrun)
    args.module = os.path.abspath(args.module)
    with tempfile.TemporaryDirectory() as work:
        costs = callgrind_costs(args.zrun, args.module, work)
        samples = perf_samples(args.zrun, args.module, args.runs, work)
    itotal = sum(costs.values()) or 1
    stotal = sum(samples.values()) or 1
    if args.show:
        start = int(args.show, 16)
        out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-C", f"--start-address={start}",
                              f"--stop-address={start + 256}", args.zrun], capture_output=True, text=True).stdout
        for line in out.splitlines():
            m = re.match(r"\s*([0-9a-f]+):\s*(.*)", line)
            if m:
                a = int(m.group(1), 16)
                print(f"{costs.get(a, 0) / 1e6:9.1f}M {samples.get(a, 0) / stotal * 100:6.2f}%  {m.group(1)}: {m.group(2)}")
        return
    hot = [a for a, n in costs.items() if n > itotal / 2000] + [a for a, n in samples.items() if n > stotal / 2000]
    rows = []
    for b in blocks_of(set(hot)):
        span = range(b[0], b[-1] + 16)
        t = sum(samples.get(a, 0) for a in span) / stotal * 100
        i = sum(costs.get(a, 0) for a in span) / itotal * 100
        rows.append((t, i, b[0], b[-1]))
    print(f"{itotal / 1e6:,.1f}M instructions, {stotal} time samples in {args.runs} runs")
    for t, i, s, e in sorted(rows, reverse=True)[: args.top]:
        where = ""
        if args.lines:
            where = subprocess.run(["addr2line", "-e", args.zrun, "-f", "-C", hex(s)], capture_output=True,
                                   text=True).stdout.split("\n")[1]
        print(f"time {t:5.1f}%  instructions {i:5.1f}%  {hex(s)}-{hex(e)}  {where}")


if __name__ == "__main__":
    sys.exit(main())
