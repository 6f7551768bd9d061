"""skill-launcher-kit manifest and pack against real runtime directories:
what the manifest lists, what it refuses, the runtime ZIP's bytes, and the
launcher's own verdict on what the kit made."""

import json
import os
import shutil
import socket
import stat
import subprocess
import tempfile
import unittest
import zipfile

import harness as h

KIT = os.environ.get("SL_KIT", "")
ENTRY = h.ENTRY[h.PLATFORM]


def kit(*args):
    p = subprocess.run(h.EMULATOR + [KIT, *args], capture_output=True)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def walk_order(root):
    """The launcher's walk order, written independently: depth first, each
    directory's names in ascending byte order."""
    out = []
    for name in sorted(os.listdir(os.fsencode(root))):
        path = os.path.join(os.fsencode(root), name)
        if os.path.isdir(path) and not os.path.islink(path):
            out.append((name, True))
            out += [(name + b"/" + sub, d) for sub, d in walk_order(path)]
        else:
            out.append((name, False))
    return out


@unittest.skipUnless(KIT, "SL_KIT is not set")
class KitRuntimeTest(h.LauncherTest):
    def setUp(self):
        super().setUp()
        self.config = os.path.join(self.tmp, "config.json")
        with open(self.config, "w") as f:
            json.dump(h.shipped_config(), f)

    def identity(self, platform=h.PLATFORM):
        return ["--config", h.native(self.config), "--platform", platform]

    def runtime(self, name="rt"):
        """A runtime directory with every kind of file the launcher accepts."""
        rt = os.path.join(self.tmp, name)
        h.write(os.path.join(rt, ENTRY), "#!/bin/sh\necho business \"$@\"\n", 0o755)
        h.write(os.path.join(rt, "bin", "helper.sh"), "#!/bin/sh\n", 0o700)  # owner bit only
        h.write(os.path.join(rt, "bin.txt"), "after bin/ in walk order\n")
        h.write(os.path.join(rt, "bin", "zz", "deep.dll"), b"\0" * 5000)
        h.write(os.path.join(rt, "assets", "a b", ".hidden"), "")  # empty, dotted, space in a name
        h.write(os.path.join(rt, "assets", "text.txt"), "words " * 4000)
        h.write(os.path.join(rt, "assets", "random.bin"), os.urandom(70000))  # beyond the 32 KiB window
        h.write(os.path.join(rt, "licenses", "\u8bb8\u53ef.txt"), "non-ASCII name\n")
        os.makedirs(os.path.join(rt, "empty", "dir"))
        return rt

    def expected_manifest(self, rt, platform=h.PLATFORM, executable=None):
        files = []
        for rel, is_dir in walk_order(rt):
            rel = rel.decode()
            if is_dir or rel == "runtime-package.json":
                continue
            mode = os.stat(os.path.join(rt, rel)).st_mode
            # Execute bits count for targets other than Windows, and only
            # where the kit runs on a system that has them.
            bits = not platform.startswith("windows-") and not h.WINDOWS and bool(mode & 0o111)
            x = executable(rel) if executable else bits
            files.append({"path": rel, "bytes": os.path.getsize(os.path.join(rt, rel)),
                          "executable": x or rel == h.ENTRY[platform]})
        return {"schemaVersion": 1, "launcherProtocolVersion": 1, "skillId": h.SKILL_ID,
                "runtimeVersion": h.SKILL_VERSION, "platform": platform, "entry": h.ENTRY[platform],
                "requiredFiles": files}

    def load_manifest(self, path):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        obj = json.loads(text)
        self.assertEqual(h.schema_errors(h.RUNTIME_PACKAGE_SCHEMA, obj), [])
        return obj

    def check_ready(self, rt):
        rc, out, _ = self.invoke("check", "--workspace", h.native(self.workspace),
                                 "--runtime-dir", h.native(rt))
        answer = json.loads(out)
        self.assertEqual((rc, answer["status"]), (0, "ready"), answer)

    def assertNothingWritten(self, directory, before):
        self.assertEqual(sorted(os.listdir(directory)), before)

    # ---- manifest ---------------------------------------------------------

    def test_manifest_lists_every_regular_file_in_walk_order_and_the_launcher_accepts_it(self):
        rt = self.runtime()
        h.write(os.path.join(rt, "runtime-package.json"), "stale, replaced")
        rc, out, err = kit("manifest", h.native(rt), *self.identity())
        self.assertEqual((rc, err), (0, ""), out)
        self.assertEqual(out, "wrote %s: 8 files\n" % h.native(os.path.join(rt, "runtime-package.json")))
        got = self.load_manifest(os.path.join(rt, "runtime-package.json"))
        self.assertEqual(got, self.expected_manifest(rt))
        paths = [f["path"] for f in got["requiredFiles"]]
        self.assertLess(paths.index("bin/zz/deep.dll"), paths.index("bin.txt"))
        self.assertEqual(oct(os.stat(os.path.join(rt, "runtime-package.json")).st_mode & 0o777), "0o644")
        self.assertEqual([n for n in os.listdir(rt) if ".tmp-" in n], [])
        self.check_ready(rt)
        # Standard output instead of a file; the same text.
        rc, out, _ = kit("manifest", h.native(rt), *self.identity(), "-o", "-")
        with open(os.path.join(rt, "runtime-package.json"), encoding="utf-8") as f:
            self.assertEqual((rc, out), (0, f.read()))

    def test_windows_targets_take_executables_from_patterns_and_the_entry(self):
        rt = self.runtime()
        h.write(os.path.join(rt, h.ENTRY["windows-amd64"]), "MZ", 0o644)
        rc, out, err = kit("manifest", h.native(rt), *self.identity("windows-amd64"),
                           "--executable", "**/*.dll", "--executable", "bin/*.sh", "-o", "-")
        self.assertEqual((rc, err), (0, ""))
        windows_x = {"bin/zz/deep.dll", "bin/helper.sh", h.ENTRY["windows-amd64"]}
        self.assertEqual(json.loads(out), self.expected_manifest(
            rt, "windows-amd64", executable=lambda rel: rel in windows_x))
        # On other targets the patterns add to the execute bits.
        rc, out, _ = kit("manifest", h.native(rt), *self.identity(), "--executable", "assets/*", "-o", "-")
        flags = {f["path"]: f["executable"] for f in json.loads(out)["requiredFiles"]}
        self.assertEqual(rc, 0)
        self.assertTrue(flags["assets/text.txt"] and flags["assets/random.bin"])
        self.assertFalse(flags["assets/a b/.hidden"])
        if not h.WINDOWS:
            self.assertTrue(flags["bin/helper.sh"])

    def test_identity_from_a_launcher_matches_its_configuration(self):
        rt = self.runtime()
        rc, from_launcher, err = kit("manifest", h.native(rt), "--launcher", h.native(self.launcher), "-o", "-")
        self.assertEqual((rc, err), (0, ""))
        _, from_config, _ = kit("manifest", h.native(rt), *self.identity(), "-o", "-")
        self.assertEqual(from_launcher, from_config)

    def test_unusable_identity_options(self):
        rt = self.runtime()
        cases = [
            ([], "give either --launcher LAUNCHER or --config CONFIG.json with --platform KEY"),
            (["--config", h.native(self.config)], "--config needs --platform KEY"),
            (["--launcher", h.native(self.launcher), "--platform", "linux-amd64"],
             "--platform goes with --config"),
            (self.identity("linux-mips"), "unknown platform 'linux-mips'"),
            (self.identity() + ["--runtime-version", "1.0"], "--runtime-version '1.0' is not a semantic version"),
        ]
        with open(os.path.join(self.tmp, "one.json"), "w") as f:
            json.dump(h.shipped_config(platforms={"linux-arm64": {"entry": "bin/x"}}), f)
        if h.PLATFORM != "linux-arm64":
            cases.append((["--config", h.native(os.path.join(self.tmp, "one.json")), "--platform", h.PLATFORM],
                          "has no entry for the platform " + h.PLATFORM))
        with open(os.path.join(self.tmp, "bad.json"), "w") as f:
            json.dump(h.shipped_config(skillVersion="1"), f)
        cases.append((["--config", h.native(os.path.join(self.tmp, "bad.json")), "--platform", h.PLATFORM],
                      "is not a valid configuration: "))
        # Both commands read the options through the same code; under Wine,
        # where every start is slow, manifest stands for both.
        for command in ("manifest",) if h.WINDOWS else ("manifest", "pack"):
            for args, text in cases:
                out_args = ["-o", h.native(os.path.join(self.tmp, "x.zip"))] if command == "pack" else []
                rc, out, err = kit(command, h.native(rt), *args, *out_args)
                self.assertEqual((rc, out), (2, ""), (command, args))
                self.assertIn(text, err, (command, args))
        self.assertFalse(os.path.exists(os.path.join(rt, "runtime-package.json")))
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "x.zip")))

    def test_refusals_name_the_path_and_write_nothing(self):
        def link(rt):
            os.symlink("helper.sh", os.path.join(rt, "bin", "link"))
            return "bin/link: a link"

        def dir_link(rt):
            os.symlink("../assets", os.path.join(rt, "bin", "assets"))
            return "bin/assets: a link"

        def fifo(rt):
            os.mkfifo(os.path.join(rt, "assets", "pipe"))
            return "assets/pipe: a special file"

        def sock(rt):
            s = socket.socket(socket.AF_UNIX)
            self.addCleanup(s.close)
            s.bind(os.path.join(rt, "sock"))
            return "sock: a special file"

        def simple(rel, text):
            def make(rt):
                h.write(os.path.join(rt, rel), "x")
                return rel + ": " + text
            return make

        def control(rt):
            h.write(os.path.join(rt, "assets", "tab\there"), "x")
            return '"assets/tab\\there": the launcher refuses this path: it holds a control character'

        def case_pair(rt):
            h.write(os.path.join(rt, "assets", "Text.txt"), "x")
            return "assets/text.txt: differs from assets/Text.txt only in letter case"

        def normalization_pair(rt):
            # One name on macOS: "café" precomposed and with a combining accent.
            nfc, nfd = "caf\u00e9.txt", "cafe\u0301.txt"
            for name in (nfc, nfd):
                h.write(os.path.join(rt, "assets", name), "x")
            first, second = sorted((nfc, nfd), key=lambda n: n.encode())
            return ("assets/%s: differs from assets/%s only in letter case or Unicode "
                    "normalization; the two are one name on macOS and Windows" % (second, first))

        def directory_pair(rt):
            h.write(os.path.join(rt, "Docs", "a.md"), "x")
            h.write(os.path.join(rt, "docs", "b.md"), "x")
            return "docs: differs from Docs only in letter case or Unicode normalization"

        def no_entry(rt):
            os.remove(os.path.join(rt, ENTRY))
            return ENTRY + ": the entry for %s is not a regular file" % h.PLATFORM

        def manifest_dir(rt):
            os.makedirs(os.path.join(rt, "runtime-package.json"))
            return "runtime-package.json: a directory"

        def not_utf8(rt):
            with open(os.path.join(os.fsencode(rt), b"assets", b"bad\xff.txt"), "wb"):
                pass
            return "\"assets/bad\\xff.txt\": the name is not valid UTF-8"

        cases = {
            "missing entry": no_entry,
            "manifest is a directory": manifest_dir,
        }
        # Names that Windows can't hold (a Windows kit sees them mangled
        # under Wine) and entries it has no notion of.
        if not h.WINDOWS:
            cases.update({
                "device name": simple("assets/CON.txt", "the launcher refuses this path: a name is a Windows device name"),
                "colon": simple("assets/a:b", "the launcher refuses this path: it must be a clean relative path"),
                "trailing dot": simple("assets/x.", "the launcher refuses this path: a name ends in"),
                "control character": control,
                "case conflict": case_pair,
                "normalization twins": normalization_pair,
                "twin directories": directory_pair,
                "link": link, "link to a directory": dir_link, "named pipe": fifo,
                "socket": sock, "not UTF-8": not_utf8})
        for name, make in cases.items():
            with self.subTest(name):
                rt = self.runtime(name.replace(" ", "-"))
                expected = make(rt)
                before = sorted(os.listdir(rt))
                rc, out, err = kit("manifest", h.native(rt), *self.identity())
                self.assertEqual(rc, 1, (out, err))
                self.assertIn(expected, out)
                self.assertIn("nothing written", err)
                self.assertNothingWritten(rt, before)
                archive = os.path.join(self.tmp, name + ".zip")
                rc, out, _ = kit("pack", h.native(rt), *self.identity(), "-o", h.native(archive))
                self.assertEqual(rc, 1)
                self.assertIn(expected, out)
                self.assertFalse(os.path.exists(archive))
                self.assertEqual([n for n in os.listdir(self.tmp) if ".tmp-" in n], [])

    def test_a_failed_write_leaves_nothing_behind(self):
        # The rename onto a directory fails after the temporary file was
        # written (even for root): the temporary file must go.
        rt = self.runtime()
        before = sorted(os.listdir(rt))
        target = os.path.join(self.tmp, "target")
        os.makedirs(os.path.join(target, "full"))
        for command, name in (("manifest", "runtime-package.json"), ("pack", "runtime.zip")):
            os.makedirs(os.path.join(target, name))
            rc, out, err = kit(command, h.native(rt), *self.identity(), "-o", h.native(os.path.join(target, name)))
            self.assertEqual((rc, out), (2, ""), command)
            self.assertIn("cannot write " + h.native(os.path.join(target, name)), err)
            self.assertEqual(sorted(os.listdir(target)), sorted(["full", name]))  # no temporary file left
            os.rmdir(os.path.join(target, name))
        self.assertNothingWritten(rt, before)

    def test_pack_refuses_an_archive_inside_the_runtime_directory(self):
        rt = self.runtime()
        for target in (os.path.join(rt, "runtime.zip"), os.path.join(rt, "assets", "..", "x.zip")):
            rc, out, err = kit("pack", h.native(rt), *self.identity(), "-o", h.native(target))
            self.assertEqual((rc, out), (2, ""))
            self.assertIn("write it outside the runtime directory", err)
        self.assertFalse(os.path.exists(os.path.join(rt, "runtime.zip")))
        # A relative -o from inside the tree is caught as well.
        p = subprocess.run(h.EMULATOR + [KIT, "pack", ".", *self.identity(), "-o", "r.zip"], cwd=rt,
                           capture_output=True)
        self.assertEqual(p.returncode, 2, p.stderr)

    # ---- pack -------------------------------------------------------------

    def pack(self, rt, archive, *extra):
        rc, out, err = kit("pack", h.native(rt), *self.identity(), "-o", h.native(archive), *extra)
        self.assertEqual((rc, err), (0, ""), out)
        return out

    def test_pack_is_deterministic(self):
        first = self.runtime("one")
        # The same files made in another order, at other times, with another
        # umask and extra permission bits that don't change what is listed.
        second = os.path.join(self.tmp, "two")
        old = os.umask(0o077)
        try:
            for rel, is_dir in reversed(walk_order(first)):
                src, dst = os.path.join(os.fsencode(first), rel), os.path.join(os.fsencode(second), rel)
                if is_dir:
                    os.makedirs(dst, exist_ok=True)
                    continue
                os.makedirs(os.path.dirname(dst), exist_ok=True)
                shutil.copyfile(src, dst)
                if os.stat(src).st_mode & 0o111:
                    os.chmod(dst, 0o711)
                os.utime(dst, (1234567890, 1234567890))
        finally:
            os.umask(old)
        a, b, c = (os.path.join(self.tmp, n + ".zip") for n in "abc")
        self.pack(first, a)
        self.pack(first, b)
        self.pack(second, c)
        with open(a, "rb") as f1, open(b, "rb") as f2, open(c, "rb") as f3:
            data = f1.read()
            self.assertEqual(data, f2.read())
            self.assertEqual(data, f3.read())
        with zipfile.ZipFile(a) as z:
            names = z.namelist()
            self.assertEqual(names, sorted(names, key=lambda n: n.encode()))
            self.assertIsNone(z.testzip())
            for info in z.infolist():
                self.assertEqual(info.date_time, (1980, 1, 1, 0, 0, 0))
                self.assertEqual(info.compress_type in (zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED), True)
            self.assertEqual(z.getinfo("assets/text.txt").compress_type, zipfile.ZIP_DEFLATED)
            self.assertLess(z.getinfo("assets/text.txt").compress_size, 1000)

    def test_pack_gives_the_same_bytes_from_every_kit(self):
        # A fixed tree packed for a Windows target (executables from
        # patterns, so the host's execute bits play no part): every kit, on
        # every host and under every emulator, must make these very bytes.
        # They change only with the writer or the vendored zlib.
        import hashlib
        import random
        rng = random.Random(16)
        rt = os.path.join(self.tmp, "fixed")
        h.write(os.path.join(rt, h.ENTRY["windows-amd64"]), b"MZ" + bytes(rng.getrandbits(8) for _ in range(3000)))
        h.write(os.path.join(rt, "lib", "core.dll"), bytes(rng.choice(b"\0\1ab") for _ in range(50000)))
        h.write(os.path.join(rt, "share", "text.txt"), "a line of text, again\n" * 3000)
        h.write(os.path.join(rt, "share", "empty"), b"")
        h.write(os.path.join(rt, "share", "zeros"), bytes(100000))
        archive = os.path.join(self.tmp, "fixed.zip")
        rc, out, err = kit("pack", h.native(rt), "--config", h.native(self.config), "--platform",
                           "windows-amd64", "--executable", "**/*.dll", "-o", h.native(archive))
        self.assertEqual((rc, err), (0, ""), out)
        with open(archive, "rb") as f:
            data = f.read()
        self.assertEqual((len(data), hashlib.sha256(data).hexdigest()),
                         (19464, "8c7988de142488a14f91c6e768b274a3ce7761e665aded51fe826974e3e92069"))

    def test_pack_round_trip_through_zipfile_and_unzip_is_ready(self):
        rt = self.runtime()
        archive = os.path.join(self.tmp, "runtime.zip")
        self.assertIn("and runtime-package.json (made)", self.pack(rt, archive))
        self.assertFalse(os.path.exists(os.path.join(rt, "runtime-package.json")))
        with zipfile.ZipFile(archive) as z:
            manifest = json.loads(z.read("runtime-package.json"))
            self.assertEqual(h.schema_errors(h.RUNTIME_PACKAGE_SCHEMA, manifest), [])
            self.assertEqual(manifest, self.expected_manifest(rt))
            modes = {i.filename: (i.external_attr >> 16) for i in z.infolist()}
            self.assertEqual(modes[ENTRY], 0o100755)
            self.assertEqual(modes["bin/helper.sh"], 0o100755 if not h.WINDOWS else 0o100644)
            self.assertEqual(modes["assets/text.txt"], 0o100644)
            # Python's zipfile extracts contents; modes come from the attributes.
            by_zipfile = os.path.join(self.tmp, "by-zipfile")
            for info in z.infolist():
                target = z.extract(info, by_zipfile)
                os.chmod(target, (info.external_attr >> 16) & 0o777)
        for rel, is_dir in walk_order(rt):
            if not is_dir:
                with open(os.path.join(os.fsencode(rt), rel), "rb") as f1, \
                        open(os.path.join(os.fsencode(by_zipfile), rel), "rb") as f2:
                    self.assertEqual(f1.read(), f2.read(), rel)
        self.check_ready(by_zipfile)
        if shutil.which("unzip"):
            p = subprocess.run(["unzip", "-t", archive], capture_output=True)
            self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
            by_unzip = os.path.join(self.tmp, "by-unzip")
            p = subprocess.run(["unzip", "-q", archive, "-d", by_unzip], capture_output=True)
            self.assertEqual(p.returncode, 0, p.stderr)
            self.assertTrue(os.stat(os.path.join(by_unzip, ENTRY)).st_mode & 0o100)
            self.assertFalse(os.stat(os.path.join(by_unzip, "assets", "text.txt")).st_mode & 0o111)
            self.check_ready(by_unzip)
        else:
            self.fail("unzip is not installed (tools/setup-deps installs it)")

    def test_pack_compresses_data_at_the_edges_of_deflate(self):
        import random
        rng = random.Random(7)
        block = bytes(rng.getrandbits(8) for _ in range(32768))
        contents = {
            "assets/zeros": b"\0" * 300000,                        # longest matches, distance 1
            "assets/window": block + block + block[:1000],          # distance exactly 32768
            # zlib's deflate looks back at most 32,506 bytes (the window less
            # its lookahead): a copy 32,000 bytes back is found.
            "assets/in-reach": block[:32000] * 2,
            "assets/beyond": block + b"x" + block,                  # repeats just out of reach
            "assets/few-letters": bytes(rng.choice(b"abc") for _ in range(100000)),
            "assets/short": b"ab",
            "assets/empty": b"",
        }
        rt = os.path.join(self.tmp, "edges")
        h.write(os.path.join(rt, ENTRY), "#!/bin/sh\n", 0o755)
        for rel, data in contents.items():
            h.write(os.path.join(rt, rel), data)
        archive = os.path.join(self.tmp, "edges.zip")
        self.pack(rt, archive)
        with zipfile.ZipFile(archive) as z:
            self.assertIsNone(z.testzip())
            for rel, data in contents.items():
                self.assertEqual(z.read(rel), data, rel)
            self.assertLess(z.getinfo("assets/zeros").compress_size, 3000)
            # The second copy costs next to nothing: the size of one copy.
            self.assertLess(z.getinfo("assets/in-reach").compress_size, 33000)

    def test_pack_checks_a_manifest_already_in_the_tree(self):
        rt = self.runtime()
        rc, _, _ = kit("manifest", h.native(rt), *self.identity())
        self.assertEqual(rc, 0)
        with open(os.path.join(rt, "runtime-package.json"), "rb") as f:
            made = f.read()
        archive = os.path.join(self.tmp, "runtime.zip")
        self.assertIn("(checked)", self.pack(rt, archive))
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(z.read("runtime-package.json"), made)
        os.remove(archive)

        def edit(change):
            m = json.loads(made)
            change(m)
            with open(os.path.join(rt, "runtime-package.json"), "w") as f:
                json.dump(m, f)

        def drop_first(m):
            del m["requiredFiles"][0]

        def grow(m):
            m["requiredFiles"][0]["bytes"] += 1

        def extra(m):
            m["requiredFiles"].append({"path": "bin/gone.dll", "bytes": 1, "executable": False})

        def flag(m):
            m["requiredFiles"][-1]["executable"] = not m["requiredFiles"][-1]["executable"]

        first = json.loads(made)["requiredFiles"][0]["path"]
        before_bytes = made.decode()[:made.decode().index('"bytes"')]
        bytes_line = before_bytes.count("\n") + 1
        bytes_column = len(before_bytes) - before_bytes.rfind("\n")
        last = json.loads(made)["requiredFiles"][-1]["path"]
        cases = [
            (lambda m: m.update(skillId="other"), 'runtime-package.json says skillId "other", but the launcher expects "corvane"'),
            (lambda m: m.update(runtimeVersion="0.2.0"), 'says runtimeVersion "0.2.0"'),
            (drop_first, first + ": in the runtime directory but not listed in runtime-package.json"),
            (grow, "%s: runtime-package.json says %d bytes" % (first, json.loads(made)["requiredFiles"][0]["bytes"] + 1)),
            (extra, "bin/gone.dll: listed in runtime-package.json but not a file in the runtime directory"),
            (flag, last + ": runtime-package.json says executable"),
            (lambda m: m.update(bogus=1), ': not a valid manifest: unknown key "bogus"'),
            # The kit's own rules for any JSON it reads: each key once, UTF-8 without a mark.
            (made.decode().replace('"bytes": ', '"bytes": 0, "bytes": ', 1),
             "runtime-package.json:%d:%d: requiredFiles[0].bytes: is given twice on line %d"
             % (bytes_line, bytes_column + 12, bytes_line)),
            ("\ufeff" + made.decode(), "runtime-package.json:1:1: the manifest text: starts with a "
                                       "UTF-8 byte-order mark, which the launcher refuses: save it"),
        ]
        for change, text in cases:
            if isinstance(change, str):
                with open(os.path.join(rt, "runtime-package.json"), "w", encoding="utf-8") as f:
                    f.write(change)
            else:
                edit(change)
            rc, out, err = kit("pack", h.native(rt), *self.identity(), "-o", h.native(archive))
            self.assertEqual(rc, 1, (text, out, err))
            self.assertIn(text, out)
            self.assertFalse(os.path.exists(archive))
        # Key order and formatting are the author's; only the content counts.
        m = json.loads(made)
        m["requiredFiles"].reverse()
        with open(os.path.join(rt, "runtime-package.json"), "w") as f:
            json.dump(m, f, indent=4, sort_keys=True)
        self.pack(rt, archive)


@unittest.skipUnless(KIT, "SL_KIT is not set")
class DeepTreeKitTest(h.LauncherTest):
    """A runtime and a Skill 2,100 directories deep (paths of over 4,200
    bytes, past the system's whole-path limit), which the launcher answers
    ready: manifest, pack, pack-skill and lint walk and read them by
    directory handles as the launcher does, with at most 64 descriptors
    open."""

    DEPTH = 2100
    DEEP = "/".join(["d"] * DEPTH)

    def setUp(self):
        if h.WINDOWS:
            self.skipTest("as test_check's DeepTreeTest: Wine walks a tree this deep for minutes")
        super().setUp()

    def chain(self, top):
        fd = h.deep_chain(top, self.DEPTH)
        self.addCleanup(os.close, fd)
        return fd

    @staticmethod
    def add_file(bottom, name, data):
        out = os.open(name, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=bottom)
        os.write(out, data)
        os.close(out)

    def kit_limited(self, *args):
        def limit():
            import resource
            resource.setrlimit(resource.RLIMIT_NOFILE, (64, 64))
        p = subprocess.run(h.EMULATOR + [KIT, *args], capture_output=True, preexec_fn=limit)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")

    def test_manifest_and_pack_of_a_deep_runtime(self):
        config = os.path.join(self.tmp, "config.json")
        h.write(config, json.dumps(h.shipped_config()))
        rt = os.path.join(self.tmp, "rt")
        h.write(os.path.join(rt, ENTRY), "#!/bin/sh\n", 0o755)
        self.add_file(self.chain(os.path.join(rt, "bin")), "x.so", b"xy")
        identity = ["--config", config, "--platform", h.PLATFORM]
        rc, out, err = self.kit_limited("manifest", rt, *identity)
        self.assertEqual((rc, err), (0, ""), out)
        self.assertEqual(out, "wrote %s: 2 files\n" % os.path.join(rt, "runtime-package.json"))
        rc, out, _ = self.invoke("check", "--workspace", self.workspace, "--runtime-dir", rt)
        self.assertEqual((rc, json.loads(out)["status"]), (0, "ready"))
        archive = os.path.join(self.tmp, "runtime.zip")
        rc, out, err = self.kit_limited("pack", rt, *identity, "-o", archive)
        self.assertEqual((rc, err), (0, ""), out)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(z.namelist(), sorted(["bin/" + self.DEEP + "/x.so", ENTRY, "runtime-package.json"]))
            self.assertEqual(z.read("bin/" + self.DEEP + "/x.so"), b"xy")

    def test_pack_skill_and_lint_of_a_deep_skill(self):
        host = "dl.corvane.dev"
        config = os.path.join(self.tmp, "config.json")
        h.write(config, json.dumps(h.shipped_config(
            platforms={h.PLATFORM: {"entry": ENTRY}},
            installDocUrl="https://%s/install.md" % host,
            runtimeArchiveUrlTemplate="https://%s/{version}/{platform}.zip" % host,
            skillArchiveUrlTemplate="https://%s/{version}/corvane.zip" % host)))
        skill = os.path.join(self.tmp, "deep-skill")
        h.write(os.path.join(skill, "SKILL.md"), h.SKILL_MD)
        launcher = os.path.join(skill, "launcher", h.PLATFORM, "skill-launcher")
        os.makedirs(os.path.dirname(launcher))
        rc, out, err = self.kit_limited("stamp", "--config", config, h.LAUNCHER, launcher)
        self.assertEqual((rc, err), (0, ""), out)
        bottom = self.chain(os.path.join(skill, "docs"))
        self.add_file(bottom, "note.txt", b"deep")
        archive = os.path.join(self.tmp, "skill.zip")
        rc, out, err = self.kit_limited("pack-skill", skill, "-o", archive)
        self.assertEqual((rc, err), (0, ""), out)
        with zipfile.ZipFile(archive) as z:
            self.assertEqual(z.read("docs/" + self.DEEP + "/note.txt"), b"deep")
        # An unpacked runtime far below the top is found (lint once stopped
        # at 16 levels).
        self.add_file(bottom, "runtime-package.json", b"{}")
        deep_manifest = "docs/" + self.DEEP + "/runtime-package.json"
        rc, out, err = self.kit_limited("lint", skill, "--config", config)
        self.assertEqual((rc, err), (0, ""), out)
        self.assertIn("warning: %s: a runtime directory inside the Skill (%s)"
                      % (os.path.join(skill, deep_manifest), deep_manifest), out)
        rc, out, err = self.kit_limited("pack-skill", skill, "-o", archive)
        self.assertEqual(rc, 1, err)
        self.assertIn(os.path.join(skill, deep_manifest) + ": a runtime directory inside the Skill",
                      out)


if __name__ == "__main__":
    unittest.main()
