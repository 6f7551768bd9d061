#!/usr/bin/env python3
"""Size of each launcher of a release set (limit: 614,400 bytes) and the
start-up time of `check` in an empty Skill root, as a Markdown table.

    python3 bench/launcher_size.py [--runs N] LAUNCHER...

A launcher's platform comes from its name (skill-launcher-<platform>[.exe]);
linux-arm64 runs under qemu-aarch64 and windows-amd64 under Wine when they
are here, darwin launchers are not run. The time is the median wall time of
N runs (default 200) of `check --workspace DIR` in a directory holding
SKILL.md, launched from this script (a fork and exec included)."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LIMIT = 614400


def emulator(name):
    if "linux-arm64" in name and os.uname().machine != "aarch64":
        q = shutil.which("qemu-aarch64-static") or shutil.which("qemu-aarch64")
        return [q] if q else None
    if name.endswith(".exe"):
        for w in ("/usr/lib/wine/wine64", shutil.which("wine64"), shutil.which("wine")):
            if w and os.path.exists(w):
                return [w]
        return None
    if "darwin" in name:
        return None
    return []


def time_check(path, runs):
    prefix = emulator(os.path.basename(path))
    if prefix is None:
        return None
    root = tempfile.mkdtemp(prefix="sl-size-bench-")
    try:
        with open(os.path.join(root, "SKILL.md"), "w") as f:
            f.write("---\nname: corvane\nversion: 0.1.9\n---\n")
        exe = os.path.join(root, os.path.basename(path))
        shutil.copy2(path, exe)
        workspace = "Z:\\tmp" if path.endswith(".exe") else "/tmp"
        env = dict(os.environ, WINEDEBUG="-all")
        cmd = prefix + [exe, "check", "--workspace", workspace]
        subprocess.run(cmd, capture_output=True, env=env)  # warm-up (Wine starts its server)
        times = []
        for _ in range(runs):
            t = time.perf_counter()
            subprocess.run(cmd, capture_output=True, env=env)
            times.append(time.perf_counter() - t)
        return statistics.median(times)
    finally:
        shutil.rmtree(root, True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--runs", type=int, default=200)
    ap.add_argument("launchers", nargs="+")
    a = ap.parse_args()
    print("| launcher | bytes | within 614,400 | check, median of %d runs |" % a.runs)
    print("| --- | ---: | --- | ---: |")
    over = False
    for path in a.launchers:
        size = os.path.getsize(path)
        over |= size > LIMIT
        t = time_check(path, a.runs)
        print("| %s | %s | %s | %s |" % (os.path.basename(path), format(size, ","),
                                         "yes" if size <= LIMIT else "NO",
                                         "%.2f ms" % (t * 1000) if t is not None else "not run here"))
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
