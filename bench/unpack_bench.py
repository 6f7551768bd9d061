#!/usr/bin/env python3
"""Time and memory of `skill-launcher-kit try`'s unpacking against `unzip -q`.

Makes a Skill (the launcher stamped with a configuration) and runtime ZIPs,
each with its runtime-package.json (written by `skill-launcher-kit manifest`)
and deflated by Python's zipfile:
  small  20,000 files of 1 KiB in 200 directories (--small-files)
  big    one file of 1 GiB of zero bytes (--big-mib)
  peak   one file of 2 GiB of zero bytes (--peak-mib): only try's peak
         memory is reported for it
For small and big it prints the median wall time of `try` (the whole loop:
two launcher checks, the unpacking, the run of a business program that
exits at once) beside `unzip -q` of the same archive into a new directory,
their ratio, and try's peak resident set. `try` is given
--max-unpacked-size to allow the big members.

Needs unzip and GNU time (/usr/bin/time; Debian's packages unzip, time).

Usage: bench/unpack_bench.py --kit build/ci/skill-launcher-kit
       --launcher build/ci/skill-launcher [--runs 3] [--only small,big,peak]
       [--small-files 20000] [--big-mib 1024] [--peak-mib 2048] [--tmp DIR]
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402  (the test configuration and entry names)

PLATFORM = "linux-amd64"
ENTRY = harness.ENTRY[PLATFORM]


def run(argv, env=None):
    """Runs argv once; returns (wall s, peak resident set KiB). The peak is
    GNU time's, the largest of the program and of each child it waited for
    (for try: the launcher's checks and the business program, all far
    smaller): a child of this Python process would count Python's own
    pages, which it holds until it starts the program."""
    argv = ["/usr/bin/time", "-f", "%M"] + argv
    start = time.perf_counter()
    p = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    wall = time.perf_counter() - start
    err = p.stderr.decode(errors="replace")
    if p.returncode != 0:
        sys.exit("%s exited with %d: %s" % (" ".join(argv), p.returncode, err[-2000:]))
    return wall, int(err.strip().splitlines()[-1])


def write(path, data=b"", mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def zeros(path, mib):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        block = b"\0" * (1 << 20)
        for _ in range(mib):
            f.write(block)


def runtime_zip(kit, config, tree, archive):
    """The runtime ZIP of `tree`: its manifest from the kit, the members
    deflated by zipfile (level 1: the archives are made, not measured)."""
    subprocess.run([kit, "manifest", tree, "--config", config, "--platform", PLATFORM], check=True,
                   stdout=subprocess.DEVNULL)
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        for d, dirs, files in os.walk(tree):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(d, name)
                z.write(path, os.path.relpath(path, tree))
    return archive


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kit", required=True)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", default="small,big,peak")
    parser.add_argument("--small-files", type=int, default=20000)
    parser.add_argument("--big-mib", type=int, default=1024)
    parser.add_argument("--peak-mib", type=int, default=2048)
    parser.add_argument("--tmp", default=None, help="where to work (default: the system's)")
    parser.add_argument("--kit-without-cap", action="store_true",
                        help="a kit from before --max-unpacked-size (for figures before it)")
    args = parser.parse_args()
    kit = os.path.abspath(args.kit)
    only = args.only.split(",")
    tmp = tempfile.mkdtemp(prefix="sl-unpack-bench-", dir=args.tmp)
    try:
        config = os.path.join(tmp, "config.json")
        c = harness.shipped_config()
        for key in ("installDocUrl", "runtimeArchiveUrlTemplate", "skillArchiveUrlTemplate"):
            c[key] = c[key].replace(harness.HOST, "dl.corvane.dev")
        with open(config, "w") as f:
            json.dump(c, f)
        skill = os.path.join(tmp, "skill")
        write(os.path.join(skill, "SKILL.md"), harness.SKILL_MD.encode())
        launcher = os.path.join(skill, "launcher", PLATFORM, "skill-launcher")
        os.makedirs(os.path.dirname(launcher))
        subprocess.run([kit, "stamp", "--config", config, args.launcher, launcher], check=True,
                       stdout=subprocess.DEVNULL)
        tmpdir = os.path.join(tmp, "tmpdir")
        os.makedirs(tmpdir)
        env = dict(os.environ, TMPDIR=tmpdir)
        cap = [] if args.kit_without_cap else ["--max-unpacked-size", "64GiB"]

        cases = []
        if "small" in only:
            tree = os.path.join(tmp, "small")
            write(os.path.join(tree, ENTRY), b"#!/bin/sh\nexit 0\n", 0o755)
            for i in range(args.small_files):
                write(os.path.join(tree, "data", "d%03d" % (i % 200), "f%05d.txt" % i),
                      (b"line %d of a small file\n" % i) * 40)
            cases.append(("small", "%d files of 1 KiB" % args.small_files,
                          runtime_zip(kit, config, tree, os.path.join(tmp, "small.zip"))))
            shutil.rmtree(tree)
        if "big" in only:
            tree = os.path.join(tmp, "big")
            write(os.path.join(tree, ENTRY), b"#!/bin/sh\nexit 0\n", 0o755)
            zeros(os.path.join(tree, "model", "weights.bin"), args.big_mib)
            cases.append(("big", "one file of %d MiB" % args.big_mib,
                          runtime_zip(kit, config, tree, os.path.join(tmp, "big.zip"))))
            shutil.rmtree(tree)

        print("%-6s %-24s %10s %10s %7s %14s" % ("case", "archive", "try s", "unzip s", "ratio",
                                                 "try peak KiB"))
        for name, what, archive in cases:
            tries, unzips, peaks = [], [], []
            for i in range(args.runs):
                wall, peak = run([kit, "try", skill, "--runtime", archive] + cap, env=env)
                tries.append(wall)
                peaks.append(peak)
                target = os.path.join(tmp, "unzipped")
                wall, _ = run(["unzip", "-q", archive, "-d", target])
                unzips.append(wall)
                shutil.rmtree(target)
            t, u = statistics.median(tries), statistics.median(unzips)
            print("%-6s %-24s %10.2f %10.2f %7.2f %14d" % (name, what, t, u, t / u, max(peaks)))
            sys.stdout.flush()

        if "peak" in only:
            tree = os.path.join(tmp, "peak")
            write(os.path.join(tree, ENTRY), b"#!/bin/sh\nexit 0\n", 0o755)
            zeros(os.path.join(tree, "model", "weights.bin"), args.peak_mib)
            archive = runtime_zip(kit, config, tree, os.path.join(tmp, "peak.zip"))
            shutil.rmtree(tree)
            wall, peak = run([kit, "try", skill, "--runtime", archive] + cap, env=env)
            print("peak   one member of %d MiB: try %.2f s, peak resident set %d KiB (archive %d bytes)"
                  % (args.peak_mib, wall, peak, os.path.getsize(archive)))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
