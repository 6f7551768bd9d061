#!/usr/bin/env python3
"""Whole-process benchmark of `skill-launcher-kit stamp`.

Stamps each LAUNCHER with CONFIG into a temporary directory, several times,
and prints the median wall time, user and system CPU of the kit process,
with the launcher's size. The target: well under
50 ms per launcher. A darwin launcher costs a little more than the others:
its LC_UUID is derived again (two MD5 passes over the file) and the page
hashes of an arm64 one's ad-hoc signature are renewed.

Usage: bench/stamp_bench.py --kit build/release/skill-launcher-kit
       --config CONFIG.json LAUNCHER... [--runs 30]

The release set (bash tools/release-set) holds a launcher of every platform.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def measure(argv):
    """Runs argv once; returns (wall s, user s, sys s)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("%s exited with %d: %s" % (" ".join(argv), code, err.decode(errors="replace")))
    return wall, usage.ru_utime, usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kit", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("launchers", nargs="+")
    args = parser.parse_args()

    print("%-40s %9s %9s %9s %9s" % ("launcher", "size KiB", "wall ms", "user ms", "sys ms"))
    with tempfile.TemporaryDirectory(prefix="sl-stamp-bench-") as tmp:
        out = os.path.join(tmp, "out")
        for launcher in args.launchers:
            argv = [args.kit, "stamp", "--config", args.config, launcher, out]
            measure(argv)  # warm-up: page cache, the first temporary file
            runs = [measure(argv) for _ in range(args.runs)]
            med = lambda i: statistics.median(r[i] for r in runs)
            print("%-40s %9d %9.1f %9.1f %9.1f" % (
                os.path.basename(launcher)[-40:], os.path.getsize(launcher) // 1024,
                med(0) * 1e3, med(1) * 1e3, med(2) * 1e3))
    print("\nmedians of %d runs after one warm-up run" % args.runs)


if __name__ == "__main__":
    main()
