#!/usr/bin/env python3
"""Size, time and memory of `skill-launcher-kit pack`.

Sizes: packs three runtime trees and compares the deflated bytes of the
archive's members with zlib's raw deflate of the same files at levels 6 and
9 (Python's zlib), and the whole archive with the one Python's zipfile
writes at level 9 for the same members:
  launcher  the entry is LAUNCHER (the linux-amd64 launcher of a release
            build)
  sources   the project's tracked files under src/ and tests/, beside a
            small entry
  zeros     1 MiB of zero bytes beside a small entry

Time and peak memory: packs a tree of --tree-mb MiB (files of 5 MiB, half
random bytes, half the project's sources repeated) --runs times and prints
the median wall time, user and system CPU, and the largest peak resident
set of the kit process.

ZIP64 (--zip64): packs a tree holding a sparse file of 4 GiB + 1 MiB of
zeros, prints the time and peak memory, and has `unzip -t` and Python's
zipfile read the archive back (minutes: deflate at level 9 runs at some
50 MB/s even on zeros, which is why the tests reach ZIP64 with lowered
limits instead).

Usage: bench/zip_bench.py --kit build/release/skill-launcher-kit
       --launcher build/linux-amd64/skill-launcher [--tree-mb 200] [--runs 3] [--zip64]
"""

import argparse
import io
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402  (the test configuration and entry names)

PLATFORM = "linux-amd64"
ENTRY = harness.ENTRY[PLATFORM]


def run(argv):
    """Runs argv once; returns (wall s, user s, sys s, peak RSS KiB)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("%s exited with %d: %s" % (" ".join(argv), code, err.decode(errors="replace")))
    return wall, usage.ru_utime, usage.ru_stime, usage.ru_maxrss


def write(path, data, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def sources():
    out = subprocess.run(["git", "-C", ROOT, "ls-files", "-z", "src", "tests"], check=True,
                         capture_output=True).stdout
    for rel in out.decode().split("\0"):
        path = os.path.join(ROOT, rel)
        if rel and os.path.isfile(path) and not os.path.islink(path):
            yield rel, path


def deflated(data, level):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    return len(c.compress(data) + c.flush())


def pack(kit, config, tree, archive):
    return run([kit, "pack", tree, "--config", config, "--platform", PLATFORM, "-o", archive])


def sizes(kit, config, launcher, tmp):
    trees = {}
    t = os.path.join(tmp, "launcher")
    write(os.path.join(t, ENTRY), open(launcher, "rb").read(), 0o755)
    trees["launcher"] = t
    t = os.path.join(tmp, "sources")
    write(os.path.join(t, ENTRY), b"#!/bin/sh\n", 0o755)
    for rel, path in sources():
        write(os.path.join(t, "share", rel), open(path, "rb").read())
    trees["sources"] = t
    t = os.path.join(tmp, "zeros")
    write(os.path.join(t, ENTRY), b"#!/bin/sh\n", 0o755)
    write(os.path.join(t, "zeros"), bytes(1 << 20))
    trees["zeros"] = t

    print("%-9s %11s %11s %11s %11s %7s %7s   %11s %11s" % (
        "tree", "files", "kit data", "zlib -6", "zlib -9", "/ -6", "/ -9", "kit zip", "zipfile -9"))
    for name, tree in trees.items():
        archive = os.path.join(tmp, name + ".zip")
        pack(kit, config, tree, archive)
        with zipfile.ZipFile(archive) as z:
            infos = [i for i in z.infolist() if i.filename != "runtime-package.json"]
            members = [(i, z.read(i)) for i in z.infolist()]
        raw = sum(i.file_size for i in infos)
        ours = sum(i.compress_size for i in infos)
        l6 = sum(deflated(d, 6) for i, d in members if i.filename != "runtime-package.json")
        l9 = sum(deflated(d, 9) for i, d in members if i.filename != "runtime-package.json")
        reference = io.BytesIO()
        with zipfile.ZipFile(reference, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
            for i, d in members:
                info = zipfile.ZipInfo(i.filename, (1980, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, d)
        print("%-9s %11d %11d %11d %11d %7.3f %7.3f   %11d %11d" % (
            name, raw, ours, l6, l9, ours / l6, ours / l9, os.path.getsize(archive),
            len(reference.getvalue())))
    print("\nfiles: the members' bytes; kit data: their deflated (or stored) bytes in the kit's\n"
          "archive; zlib -6/-9: zlib's raw deflate of each at that level, added up; kit zip and\n"
          "zipfile -9: the whole archives. zlib %s." % zlib.ZLIB_RUNTIME_VERSION)


def big_tree(path, mib):
    rng = random.Random(200)
    text = b"".join(open(p, "rb").read() for _, p in sources())
    write(os.path.join(path, ENTRY), b"#!/bin/sh\n", 0o755)
    piece = 5 << 20
    for n in range(max(1, mib // 5)):
        if n % 2 == 0:
            data = rng.randbytes(piece)
        else:
            data = (text * (piece // len(text) + 1))[:piece]
        write(os.path.join(path, "data", "%03d.bin" % n), data)


def timing(kit, config, tmp, mib, runs):
    tree = os.path.join(tmp, "big")
    big_tree(tree, mib)
    archive = os.path.join(tmp, "big.zip")
    results = [pack(kit, config, tree, archive) for _ in range(runs)]
    med = lambda i: statistics.median(r[i] for r in results)
    print("\n%d MiB tree (%d files): median of %d runs: wall %.2f s, user %.2f s, sys %.2f s; "
          "peak RSS %.1f MiB; archive %d bytes" % (
              mib, len(os.listdir(os.path.join(tree, "data"))) + 1, runs, med(0), med(1), med(2),
              max(r[3] for r in results) / 1024, os.path.getsize(archive)))


def zip64(kit, config, tmp):
    tree = os.path.join(tmp, "huge")
    write(os.path.join(tree, ENTRY), b"#!/bin/sh\n", 0o755)
    big = os.path.join(tree, "data", "huge.bin")
    write(big, b"")
    size = (4 << 30) + (1 << 20)
    os.truncate(big, size)
    archive = os.path.join(tmp, "huge.zip")
    wall, user, system, rss = pack(kit, config, tree, archive)
    print("\nZIP64: %d-byte member: wall %.1f s, user %.1f s, sys %.1f s; peak RSS %.1f MiB; "
          "archive %d bytes" % (size, wall, user, system, rss / 1024, os.path.getsize(archive)))
    p = subprocess.run(["unzip", "-t", archive], capture_output=True, text=True)
    print("unzip -t: exit %d, %s" % (p.returncode, (p.stdout + p.stderr).strip().splitlines()[-1]))
    with zipfile.ZipFile(archive) as z:
        info = z.getinfo("data/huge.bin")
        crc, total = 0, 0
        with z.open(info) as f:
            while True:
                piece = f.read(1 << 24)
                if not piece:
                    break
                if piece.count(0) != len(piece):
                    sys.exit("zipfile: a byte other than zero in data/huge.bin")
                total += len(piece)
        print("zipfile: data/huge.bin reads back as %d zero bytes (CRC checked by zipfile)" % total)
        if total != size:
            sys.exit("zipfile: %d bytes, expected %d" % (total, size))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kit", required=True)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--tree-mb", type=int, default=200)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--zip64", action="store_true")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="sl-zip-bench-") as tmp:
        config = os.path.join(tmp, "config.json")
        with open(config, "w") as f:
            json.dump(harness.shipped_config(), f)
        sizes(os.path.abspath(args.kit), config, args.launcher, tmp)
        if args.tree_mb > 0:
            timing(os.path.abspath(args.kit), config, tmp, args.tree_mb, args.runs)
        if args.zip64:
            zip64(os.path.abspath(args.kit), config, tmp)


if __name__ == "__main__":
    main()
