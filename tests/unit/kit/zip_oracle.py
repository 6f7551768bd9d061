#!/usr/bin/env python3
"""Reads the kit's ZIP archives with other tools: Python's zipfile and
Info-ZIP's unzip (`unzip -t`, and an extraction that keeps modes).

Usage: zip_oracle.py DRIVER

DRIVER is the zip_oracle_driver program. Members: empty files, highly
repetitive and random ones, an executable, a non-ASCII name, and enough
small files to pass a lowered member count. Each archive is written under
several limits: the real ones, and lowered ones that put every size, offset
and count into ZIP64 form and stream members whose header is completed
afterwards, so the ZIP64 writing is checked with small inputs (a member of
4 GiB would take minutes to deflate; bench/zip_bench.py --zip64 packs one).
"""

import os
import random
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
import zipfile

DRIVER = ""

LIMITS = {
    # name: (ZIP64 from, most classic members, member buffer)
    "classic": (0xFFFFFFFF, 0xFFFF, 16 << 20),
    "streamed": (0xFFFFFFFF, 0xFFFF, 4096),
    "zip64": (1000, 0xFFFF, 16 << 20),
    "zip64-streamed-many": (1000, 5, 4096),
}


def members():
    rng = random.Random(19)
    out = {
        "empty": b"",
        "dir/empty-too": b"",
        "repeat.txt": b"the same words once more\n" * 20000,
        "zeros": bytes(1 << 20),
        "random.bin": rng.randbytes(200000),
        "run.sh": b"#!/bin/sh\necho run\n",
        "caf\u00e9/\u00e9t\u00e9.txt": "\u00e9t\u00e9\n".encode(),
    }
    for i in range(8):
        out["many/%d" % i] = b"%d\n" % i
    return out


class ZipOracleTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sl-zip-oracle-")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.args = []
        for i, (name, data) in enumerate(members().items()):
            path = os.path.join(self.tmp, "m%d" % i)
            with open(path, "wb") as f:
                f.write(data)
            self.args.append("%s=%s" % (name, path))

    def test_read_by_zipfile_and_unzip(self):
        want = members()
        for label, (zip64_from, max_classic, buffer) in LIMITS.items():
            with self.subTest(label):
                archive = os.path.join(self.tmp, label + ".zip")
                subprocess.run([DRIVER, str(zip64_from), str(max_classic), str(buffer), archive]
                               + self.args, check=True)
                with zipfile.ZipFile(archive) as z:
                    self.assertIsNone(z.testzip())
                    self.assertEqual(z.namelist(), list(want))
                    for info in z.infolist():
                        self.assertEqual(z.read(info), want[info.filename], info.filename)
                        mode = 0o100755 if info.filename.endswith(".sh") else 0o100644
                        self.assertEqual(info.external_attr >> 16, mode)
                        self.assertEqual(info.date_time, (1980, 1, 1, 0, 0, 0))
                with open(archive, "rb") as f:
                    self.assertEqual(b"PK\x06\x06" in f.read(), label != "classic"
                                     and label != "streamed")
                p = subprocess.run(["unzip", "-t", archive], capture_output=True, text=True)
                self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
                self.assertIn("No errors detected", p.stdout)
                out = os.path.join(self.tmp, label)
                p = subprocess.run(["unzip", "-q", archive, "-d", out], capture_output=True)
                self.assertEqual(p.returncode, 0, p.stderr)
                for name, data in want.items():
                    with open(os.path.join(out, name), "rb") as f:
                        self.assertEqual(f.read(), data, name)
                self.assertTrue(os.stat(os.path.join(out, "run.sh")).st_mode & stat.S_IXUSR)
                self.assertFalse(os.stat(os.path.join(out, "zeros")).st_mode & stat.S_IXUSR)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    DRIVER = sys.argv.pop(1)
    if not shutil.which("unzip"):
        print("unzip is not installed (tools/setup-deps installs it)")
        sys.exit(77)
    unittest.main()
