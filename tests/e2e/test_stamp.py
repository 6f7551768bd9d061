"""skill-launcher-kit stamp and inspect on real launchers: a stamped
placeholder launcher is byte for byte the launcher a build with that
configuration makes, answers like it, and every refusal leaves everything as
it was."""

import base64
import hashlib
import json
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

import harness as h
import variants

KIT = os.environ.get("SL_KIT", "")


def kit(*args):
    p = subprocess.run(h.EMULATOR + [KIT, *args], capture_output=True)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def project_version():
    with open(os.path.join(h.SOURCE_DIR, "CMakeLists.txt")) as f:
        return re.search(r"project\(skill-launcher VERSION (\S+)", f.read()).group(1)


CONFIG = variants.stamp_config(h.PLATFORM)


@unittest.skipUnless(KIT, "SL_KIT is not set; run through ctest")
class StampTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The placeholder and the launcher built with CONFIG, both made by
        # the build (variants.py).
        cls.placeholder = h.variant("shipped")
        cls.built = h.variant("stamp-config")
        cls.config = h.variant_input("stamp-config")

    def setUp(self):
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix="sl-stamp-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.ext = os.path.splitext(self.placeholder)[1]

    def path(self, name):
        return os.path.join(self.tmp, name)

    def answer(self, launcher, version="2.0.0"):
        skill = tempfile.mkdtemp(dir=self.tmp)
        h.write(os.path.join(skill, "SKILL.md"), f"---\nname: corvane\nversion: {version}\n---\n")
        exe = h.install_launcher(skill, launcher)
        p = subprocess.run(h.EMULATOR + [exe, "check", "--workspace", h.native("/w")],
                           capture_output=True)
        return p.returncode, p.stdout, p.stderr

    def test_stamped_placeholder_is_the_built_launcher(self):
        out = self.path("stamped" + self.ext)
        code, stdout, err = kit("stamp", "--config", h.native(self.config), h.native(self.placeholder),
                                h.native(out))
        self.assertEqual((code, err), (0, ""), stdout)
        self.assertIsTheBuiltLauncher(out)
        # And it answers exactly as the built one.
        stamped_answer = self.answer(out)
        self.assertEqual(stamped_answer, self.answer(self.built))
        self.assertEqual(json.loads(stamped_answer[1])["skillVersion"], "2.0.0")
        # The base64 text as given gives the same file.
        text = self.path("config.b64")
        with open(self.config, "rb") as f:
            h.write(text, base64.b64encode(f.read()))
        again = self.path("again" + self.ext)
        code, _, err = kit("stamp", "--base64", h.native(text), h.native(self.placeholder),
                           h.native(again))
        self.assertEqual((code, err), (0, ""))
        self.assertIsTheBuiltLauncher(again)
        # Stamping the shipped configuration back gives the placeholder.
        shipped = self.path("shipped.json")
        with open(os.path.join(h.SOURCE_DIR, "cmake", "shipped-config.json.in"), "rb") as f:
            h.write(shipped, f.read().replace(b"@SKILL_LAUNCHER_DOWNLOAD_HOST@", h.HOST.encode()))
        back = self.path("back" + self.ext)
        code, _, err = kit("stamp", "--config", h.native(shipped), h.native(out), h.native(back))
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(digest(back), digest(self.placeholder))

    def assertIsTheBuiltLauncher(self, path):
        """The file at path is the launcher the build made with CONFIG."""
        if not h.SANITIZED:
            self.assertEqual(digest(path), digest(self.built))
            return
        # A sanitized launcher records the path of its generated unit (in
        # AddressSanitizer's descriptions of its globals), which differs
        # between the launchers of one build: the two agree in their
        # configuration region, not in every byte.
        reports = []
        for launcher in (path, self.built):
            code, stdout, err = kit("inspect", "--json", h.native(launcher))
            self.assertEqual((code, err), (0, ""))
            report = json.loads(stdout)
            del report["launcher"]
            reports.append(report)
        self.assertEqual(reports[0], reports[1])

    def test_a_variant_is_what_a_build_with_its_inputs_makes(self):
        # The launchers compared here are linked again from the objects of
        # the build's own launcher (variants.py). A build configured with the
        # shipped inputs made its launcher byte for byte as the variant.
        reports = []
        for launcher in (h.LAUNCHER, self.placeholder):
            code, stdout, _ = kit("inspect", "--json", h.native(launcher))
            self.assertEqual(code, 0)
            report = json.loads(stdout)
            reports.append((report["platform"], report["configuration"]))
        if reports[0] != reports[1]:
            self.skipTest("this build was configured with build inputs of its own")
        if h.SANITIZED:
            self.skipTest("a sanitized launcher records the path of its generated unit, which "
                          "differs between the launchers of one build")
        self.assertEqual(digest(self.placeholder), digest(h.LAUNCHER))

    def test_inspect_round_trips_what_stamp_wrote(self):
        out = self.path("stamped" + self.ext)
        self.assertEqual(kit("stamp", "--config", h.native(self.config), h.native(self.placeholder),
                             h.native(out))[0], 0)
        code, stdout, err = kit("inspect", "--json", h.native(out))
        self.assertEqual((code, err), (0, ""))
        report = json.loads(stdout)
        self.assertEqual(report["configuration"], CONFIG)
        with open(self.config, "rb") as f:
            self.assertEqual(report["configurationText"], base64.b64encode(f.read()).decode())
        self.assertEqual((report["platform"], report["projectVersion"], report["valid"],
                          report["problems"], report["capacity"]),
                         (h.PLATFORM, project_version(), True, [], 16384))
        code, stdout, _ = kit("inspect", h.native(out))
        self.assertEqual(code, 0)
        self.assertIn("platform:        %s\n" % h.PLATFORM, stdout)
        self.assertIn('\n  "skillVersion": "2.0.0",\n', stdout)
        self.assertTrue(stdout.endswith("\nvalid\n"), stdout)

    def test_inspect_lists_every_problem_of_an_invalid_text(self):
        # A launcher built with an invalid text (the build accepts it).
        bad = dict(CONFIG, schemaVersion=2, skillId="Bad Id")
        text = self.path("bad.b64")
        h.write(text, base64.b64encode(json.dumps(bad).encode()))
        code, _, err = kit("stamp", "--base64", h.native(text), h.native(self.placeholder),
                           h.native(self.path("x")))
        self.assertEqual(code, 1)
        decoded = json.dumps(bad)
        self.assertIn("  - %s (decoded):1:%d: schemaVersion: must be 1 (found 2)\n"
                      % (h.native(text), decoded.index("2,") + 1), err)
        self.assertIn('  - %s (decoded):1:%d: skillId: must be 1 to 64 lower-case ASCII letters'
                      % (h.native(text), decoded.index('"Bad Id"') + 1), err)

    def test_in_place_and_mode_bits(self):
        target = self.path("launcher" + self.ext)
        shutil.copy(self.placeholder, target)
        if not h.WINDOWS:
            os.chmod(target, 0o751)
        code, _, err = kit("stamp", "--config", h.native(self.config), "--in-place", h.native(target))
        self.assertEqual((code, err), (0, ""))
        self.assertIsTheBuiltLauncher(target)
        if not h.WINDOWS:
            self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o751)
        self.assertEqual(sorted(os.listdir(self.tmp)), ["launcher" + self.ext])

    def test_refusals_write_nothing(self):
        with open(self.placeholder, "rb") as f:
            placeholder = f.read()
        at = placeholder.index(h.REGION_MARKER)
        inputs = {
            "text": b"#!/bin/sh\necho not a launcher\n",
            "no-region": placeholder[:at] + b"\0" + placeholder[at + 1:],
            "two-regions": placeholder + placeholder[at:at + 16480],
            # A kit once stamped the launcher of any release.
            "other-release": h.with_project_version(placeholder, "0.0.9"),
            "launcher": placeholder,
        }
        for name, data in inputs.items():
            h.write(self.path(name), data, 0o755)
        configs = {
            "valid.json": json.dumps(CONFIG),
            "invalid.json": json.dumps(dict(CONFIG, skillVersion="v2", installDocUrl="http://x/")),
            "other-platform.json": json.dumps(dict(CONFIG, platforms={
                k: {"entry": v} for k, v in h.ENTRY.items() if k != h.PLATFORM})),
            "too-large.json": json.dumps(dict(
                CONFIG, installDocUrl="https://h/" + "d" * 13000)),
            "broken.json": '{"schemaVersion": 1,',
        }
        for name, text in configs.items():
            h.write(self.path(name), text)
        p = lambda name: h.native(self.path(name))  # noqa: E731
        cases = [
            (["text"], "valid.json", 2, "stamp: %s: not an executable of a launcher platform" % p("text")),
            (["no-region"], "valid.json", 2, "no configuration region"),
            (["two-regions"], "valid.json", 2, "2 configuration regions"),
            (["other-release"], "valid.json", 2,
             "skill-launcher-kit stamp: %s is a launcher of release 0.0.9 and this kit is of "
             "release %s: a kit stamps only the launchers of its own release; stamp the launcher "
             "of release %s (the release set has it beside this kit, and 'skill-launcher-kit "
             "launchers' writes them all), or use the kit of the launcher's release\n"
             % (p("other-release"), project_version(), project_version())),
            # Each problem at its line and column, a missing platform at the object it is
            # missing from.
            (["launcher"], "invalid.json", 1,
             "invalid.json: 2 problems; nothing was written\n  - %s:1:%d: skillVersion: must be a "
             "semantic version" % (p("invalid.json"), configs["invalid.json"].index('"v2"') + 1)),
            (["launcher"], "other-platform.json", 1,
             "  - %s:1:%d: platforms.%s: must exist: the launcher is for %s\n"
             % (p("other-platform.json"), configs["other-platform.json"].index('"platforms": ') + 14,
                h.PLATFORM, h.PLATFORM)),
            (["launcher"], "too-large.json", 1, "bytes of configuration text (base64), the launcher's"),
            (["launcher"], "broken.json", 1,
             "broken.json:1:21: the configuration text: must be one JSON object of the "
             "configuration's fields (unexpected end of JSON input)"),
            (["launcher"], "missing.json", 2, "cannot read"),
            (["launcher", "launcher"], "valid.json", 2, "is the launcher itself; to replace it, use --in-place"),
            (["launcher", "no-such-dir/out"], "valid.json", 2, "create"),
        ]
        before = {name: digest(self.path(name)) for name in os.listdir(self.tmp)}
        for launcher, config, want_code, want_err in cases:
            with self.subTest(launcher=launcher, config=config):
                args = [p(launcher[0]), p(launcher[1]) if len(launcher) > 1 else p("out")]
                code, out, err = kit("stamp", "--config", p(config), *args)
                self.assertEqual(code, want_code, err)
                self.assertIn(want_err, err)
                self.assertEqual(out, "")
                self.assertEqual({n: digest(self.path(n)) for n in os.listdir(self.tmp)}, before)
        # inspect refuses what is no launcher the same way.
        code, out, err = kit("inspect", p("two-regions"))
        self.assertEqual((code, out), (2, ""))
        self.assertIn("2 configuration regions; a launcher has exactly one", err)


if __name__ == "__main__":
    unittest.main()
