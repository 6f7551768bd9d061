#!/usr/bin/env python3
"""Whole-process benchmark of `skill-launcher-kit config check` on large
configurations with a problem on every member.

Each configuration is a valid one (1 MiB at most, the kit's limit) with
COUNT members more that each break a rule:
  lines       unknown keys, one per line ("u00001": 0)
  one-line    the same on a single line
  repeats     the unknown key "u" repeated COUNT times, one per line
Every problem is printed at its line and column, so the kit places COUNT
offsets in the text: done one by one from the start, that is quadratic in
the number of problems.
The target: linear, well under a second for 60,000.

Prints the median wall time, user and system CPU of the kit and the number
of problem lines it printed.

Usage: bench/config_check_bench.py --kit build/release/skill-launcher-kit
       [--count 60000] [--runs 5] [--cases lines,one-line,repeats]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

BASE = {
    "schemaVersion": 1,
    "launcherProtocolVersion": 1,
    "skillId": "corvane",
    "skillVersion": "0.1.9",
    "installDocUrl": "https://dl.corvane.dev/corvane/install.md",
    "runtimeArchiveUrlTemplate": "https://dl.corvane.dev/corvane/{version}/{platform}/runtime.zip",
    "skillArchiveUrlTemplate": "https://dl.corvane.dev/corvane/corvane-{version}.zip",
    "platforms": {"linux-amd64": {"entry": "bin/corvane_linux_amd64"}},
}


def configuration(case, count):
    members = ['"%s":%s' % (k, json.dumps(v)) for k, v in BASE.items()]
    if case == "repeats":
        members += ['"u":0'] * count
    else:
        members += ['"u%05d":0' % i for i in range(count)]
    separator = "," if case == "one-line" else ",\n"
    return "{" + separator.join(members) + "}\n"


def measure(argv):
    """Runs argv once; returns (wall s, problem lines printed)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = proc.communicate()
    wall = time.perf_counter() - start
    if proc.returncode != 1:
        sys.exit("%s exited with %d: %s" % (" ".join(argv), proc.returncode,
                                            err.decode(errors="replace")))
    return wall, out.count(b"\n  - ")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kit", required=True)
    parser.add_argument("--count", type=int, default=60000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cases", default="lines,one-line,repeats")
    args = parser.parse_args()

    print("%-10s %9s %9s %9s %9s" % ("case", "KiB", "problems", "wall ms", "cpu ms"))
    with tempfile.TemporaryDirectory(prefix="sl-config-bench-") as tmp:
        for case in args.cases.split(","):
            path = os.path.join(tmp, case + ".json")
            with open(path, "w") as f:
                f.write(configuration(case, args.count))
            argv = [args.kit, "config", "check", path]
            runs = []
            for _ in range(args.runs):
                before = os.times()
                wall, problems = measure(argv)
                after = os.times()
                cpu = (after.children_user - before.children_user
                       + after.children_system - before.children_system)
                runs.append((wall, cpu, problems))
            print("%-10s %9d %9d %9.1f %9.1f" % (
                case, os.path.getsize(path) // 1024, runs[0][2],
                statistics.median(r[0] for r in runs) * 1e3,
                statistics.median(r[1] for r in runs) * 1e3))
    print("\nmedians of %d runs" % args.runs)


if __name__ == "__main__":
    main()
