"""The built skill-launcher-kit: its help, its usage errors and exit codes."""

import json
import os
import subprocess
import tempfile
import unittest

import harness as h

KIT = os.environ.get("SL_KIT", "")


def kit(*args):
    p = subprocess.run(h.EMULATOR + [KIT, *args], capture_output=True)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


def shipped_config_file(directory):
    path = os.path.join(directory, "config.json")
    h.write(path, json.dumps(h.shipped_config()))
    return path


@unittest.skipUnless(KIT, "SL_KIT is not set")
class KitCommandLineTest(unittest.TestCase):
    def test_help_lists_every_command(self):
        code, out, err = kit("--help")
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(out.startswith("skill-launcher-kit: "))
        self.assertIn("  config check  validate a launcher configuration file\n", out)
        self.assertIn("  2  the command line or an input could not be used, or an output\n", out)
        for args in (["help", "config", "check"], ["config", "check", "--help"]):
            code, out, err = kit(*args)
            self.assertEqual((code, err), (0, ""), args)
            self.assertTrue(out.startswith("usage: skill-launcher-kit config check [--base64] CONFIG\n"), out)

    @unittest.skipIf(h.WINDOWS, "/dev/full is a device of Linux")
    def test_an_answer_that_cannot_be_written_fails(self):
        # Once exit 0 with the answer lost.
        with tempfile.TemporaryDirectory() as d:
            config = shipped_config_file(d)
            cases = [["--help"], ["--version"], ["config", "check", config]]
            if h.LAUNCHER:
                cases.append(["inspect", "--json", h.LAUNCHER])
            for args in cases:
                with self.subTest(args), open("/dev/full", "wb") as full:
                    p = subprocess.run(h.EMULATOR + [KIT, *args], stdout=full, stderr=subprocess.PIPE)
                    self.assertEqual((p.returncode, p.stderr.decode()), (
                        2, "skill-launcher-kit: cannot write standard output: no space left on device\n"))

    @unittest.skipIf(h.WINDOWS, "a pipe its opener made non-blocking is a POSIX stream")
    def test_a_long_answer_reaches_a_non_blocking_pipe_whole(self):
        # Such a pipe takes 64 KiB at a time; the kit once wrote its answer
        # with one call and let the rest go.
        with tempfile.TemporaryDirectory() as d:
            config = shipped_config_file(d)
            rt = os.path.join(d, "rt")
            h.make_runtime(rt, write_manifest=False)
            for i in range(3000):
                h.write(os.path.join(rt, "assets", "file-%04d.txt" % i))
            r, w = os.pipe()
            os.set_blocking(w, False)
            p = subprocess.Popen(h.EMULATOR + [KIT, "manifest", rt, "--config", config, "--platform",
                                               h.PLATFORM, "-o", "-"], stdout=w, stderr=subprocess.PIPE)
            os.close(w)
            chunks = []
            while True:
                chunk = os.read(r, 65536)
                if not chunk:
                    break
                chunks.append(chunk)
            os.close(r)
            _, err = p.communicate()
            self.assertEqual((p.returncode, err), (0, b""))
        out = b"".join(chunks)
        self.assertGreater(len(out), 2 * 65536)
        self.assertEqual(len(json.loads(out)["requiredFiles"]), 3001)

    def test_version(self):
        code, out, _ = kit("--version")
        self.assertEqual(code, 0)
        self.assertRegex(out, r"^skill-launcher-kit \d+\.\d+\.\d+\n$")

    def test_usage_errors_exit_2_on_stderr(self):
        cases = [
            ([], "usage: skill-launcher-kit COMMAND [OPTIONS] [ARGUMENTS]\n"),
            (["frobnicate"], "skill-launcher-kit: unknown command 'frobnicate'\n"),
            (["help", "nope"], "skill-launcher-kit: no command named 'nope'\n"),
            (["config", "check"],
             "skill-launcher-kit config check: expected one argument, the configuration file\n"),
            (["config", "check", "--bogus", "x"], "skill-launcher-kit config check: unknown option --bogus\n"),
        ]
        for args, first_line in cases:
            code, out, err = kit(*args)
            self.assertEqual((code, out), (2, ""), args)
            self.assertTrue(err.startswith(first_line), (args, err))

    def test_config_check(self):
        with tempfile.TemporaryDirectory() as d:
            good = os.path.join(d, "good.json")
            text = json.dumps(h.shipped_config())
            with open(good, "w") as f:
                f.write(text)
            # The shipped configuration's host is a placeholder: valid for the
            # launcher, listed by the kit until replaced, at its place.
            code, out, err = kit("config", "check", good)
            self.assertEqual((code, err), (1, ""))
            self.assertEqual(out.splitlines()[:2], [
                good + ": 3 placeholders left to replace before publishing",
                "  placeholder %s:1:%d: installDocUrl: %s is on %s, a host reserved for examples; "
                "put your download server's address here"
                % (good, text.index('"https') + 1, h.INSTALL_DOC, h.HOST)])
            real = os.path.join(d, "real.json")
            with open(real, "w") as f:
                f.write(json.dumps(h.shipped_config()).replace(h.HOST, "downloads.corvane.dev"))
            code, out, err = kit("config", "check", real)
            self.assertEqual((code, out, err), (0, real + ": valid\n", ""))
            missing = os.path.join(d, "missing.json")
            code, _, err = kit("config", "check", missing)
            self.assertEqual(code, 2)
            self.assertTrue(err.startswith("skill-launcher-kit config check: cannot read "), err)
            bad = os.path.join(d, "bad.json")
            with open(bad, "w") as f:
                f.write('{"schemaVersion": 2}')
            code, out, _ = kit("config", "check", bad)
            self.assertEqual(code, 1)
            self.assertTrue(out.startswith(bad + ": "), out)


@unittest.skipUnless(KIT, "SL_KIT is not set")
class KitLintTest(unittest.TestCase):
    """lint on real trees; test_check.py holds it together with the check on
    every tree of the check's own tests."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sl-lint-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.tmp])
        self.skill = os.path.join(self.tmp, "skill")
        h.write(os.path.join(self.skill, "SKILL.md"), h.SKILL_MD)
        self.rt = os.path.join(self.tmp, "rt")
        h.make_runtime(self.rt)
        self.config = os.path.join(self.tmp, "config.json")
        with open(self.config, "w") as f:
            json.dump(h.shipped_config(), f)

    def lint(self, *extra):
        return kit("lint", self.skill, "--config", self.config, "--platform", h.PLATFORM,
                   "--runtime-dir", self.rt, *extra)

    def test_launcher_gives_what_its_configuration_gives(self):
        os.remove(os.path.join(self.rt, h.ENTRY[h.PLATFORM]))  # one finding to compare
        by_config = self.lint("--json")
        self.assertEqual(by_config[0], 1)
        by_launcher = kit("lint", self.skill, "--launcher", h.LAUNCHER, "--runtime-dir", self.rt, "--json")
        self.assertEqual(by_launcher[0], by_config[0])
        # The to-do list names the file the configuration came from.
        launcher, config = json.loads(by_launcher[1]), json.loads(by_config[1])
        self.assertEqual([t["what"] for t in launcher.pop("todo")], [t["what"] for t in config.pop("todo")])
        self.assertEqual(launcher, config)

    def test_ready_tree_exits_0(self):
        with open(self.config, "w") as f:
            f.write(json.dumps(h.shipped_config()).replace(h.HOST, "downloads.corvane.dev"))
        code, out, err = self.lint()
        self.assertEqual((code, out, err), (0, "ready: the launcher would answer ready\n", ""))
        code, out, _ = self.lint("--json")
        self.assertEqual((code, json.loads(out)), (0, {"ready": True, "passed": True, "strict": False,
                                                       "runtimeChecked": True, "problems": [], "warnings": [],
                                                       "findings": [], "todo": []}))

    def test_goes_on_past_what_stops_the_check(self):
        # The check names one undeclared file and stops at a reserved name in
        # the Skill root or at a link; lint names all of them.
        os.makedirs(os.path.join(self.skill, "scripts"))
        h.write(os.path.join(self.skill, "bin", "x"))
        for name in ("bin/old.exe", "bin/old.sh", "assets/lib/z.js"):
            h.write(os.path.join(self.rt, name), b"x")
        if not h.WINDOWS:
            os.symlink("/nonexistent", os.path.join(self.rt, "bin", "link"))
        code, out, _ = self.lint("--json")
        self.assertEqual(code, 1)
        found = [(f["kind"], f["path"]) for f in json.loads(out)["findings"]]
        expected = [("legacy_content", "bin"), ("legacy_content", "scripts")]
        if not h.WINDOWS:
            expected.append(("link_or_special_file", "bin/link"))
        expected += [("undeclared_file", "assets/lib/z.js"), ("undeclared_file", "bin/old.exe"),
                     ("undeclared_file", "bin/old.sh")]
        self.assertEqual(found, expected)
        code, out, _ = self.lint()
        self.assertEqual(code, 1)
        self.assertIn(os.path.join(self.rt, "bin/old.sh") + ": a file the manifest does not list "
                      "is in a managed directory\n", out)
        self.assertIn("\n%d findings\n" % len(expected), out)

    def test_expected_and_found_values(self):
        h.write(os.path.join(self.skill, "SKILL.md"), "---\nname: corvane\nversion: 0.2.0\n---\n")
        entry = h.ENTRY[h.PLATFORM]
        h.write(os.path.join(self.rt, "runtime-package.json"),
                h.manifest([(entry, 5, True)], skill_id="other"))
        code, out, _ = self.lint("--json")
        self.assertEqual(code, 1)
        rows = [(f["kind"], f["expected"], f["found"], f["missingItemKind"])
                for f in json.loads(out)["findings"]]
        self.assertIn(("skill_identity", "name corvane, version 0.1.9",
                       "name corvane, version 0.2.0", "skill_package_metadata"), rows)
        self.assertIn(("manifest_skill_id", "corvane", "other", "skill_id"), rows)
        self.assertIn(("file_size", "5", str(os.path.getsize(os.path.join(self.rt, entry))),
                       "file_size"), rows)

    def test_usage_errors(self):
        cases = [
            (["lint"], "expected one argument, the Skill root"),
            (["lint", self.skill], "give --launcher LAUNCHER or --config CONFIG.json"),
            (["lint", self.skill, "--launcher", self.config], self.config + ": "),  # no launcher
            (["lint", self.skill, "--launcher", h.LAUNCHER, "--config", self.config],
             "give --launcher or --config, not both"),
            (["lint", self.skill, "--config", self.config, "--platform", "plan9-mips"],
             "unknown platform 'plan9-mips'"),
        ]
        for args, text in cases:
            code, out, err = kit(*args)
            self.assertEqual((code, out), (2, ""), args)
            self.assertIn(text, err)


if __name__ == "__main__":
    unittest.main()
