"""skill-launcher-kit launchers: the stamped launchers, from the placeholders
beside the kit or in --from, are the files stamp makes one by one; every
refusal writes nothing. (All five platforms at once: tests/release.)"""

import hashlib
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import harness as h

KIT = os.environ.get("SL_KIT", "")
EXT = ".exe" if h.WINDOWS else ""
NAME = "skill-launcher-%s%s" % (h.PLATFORM, EXT)


def kit(program, *args):
    p = subprocess.run(h.EMULATOR + [program, *args], capture_output=True)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def tree(root):
    return {os.path.relpath(os.path.join(d, f), root): digest(os.path.join(d, f))
            for d, _, files in os.walk(root) for f in files}


CONFIG = h.shipped_config(skillVersion="3.1.4")


@unittest.skipUnless(KIT, "SL_KIT is not set; run through ctest")
class LaunchersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.placeholder = h.variant("shipped")

    def setUp(self):
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix="sl-launchers-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        # The kit as a release ships it: its placeholder beside it.
        self.home = os.path.join(self.tmp, "kit")
        os.makedirs(self.home)
        self.kit = os.path.join(self.home, os.path.basename(KIT))
        shutil.copy2(KIT, self.kit)
        shutil.copy2(self.placeholder, os.path.join(self.home, NAME))
        self.config = os.path.join(self.tmp, "config.json")
        h.write(self.config, json.dumps(CONFIG))
        self.out = os.path.join(self.tmp, "out")
        os.makedirs(self.out)

    def test_launchers_are_what_stamp_makes(self):
        code, out, err = kit(self.kit, "launchers", "--config", h.native(self.config),
                             "-o", h.native(self.out), "--platform", h.PLATFORM)
        self.assertEqual((code, err), (0, ""))
        target = os.path.join(self.out, NAME)
        self.assertEqual(out, "%s: %s launcher with the configuration of %s (%d of 16384 bytes)\n"
                         % (h.native(target), h.PLATFORM, h.native(self.config),
                            4 * ((len(json.dumps(CONFIG)) + 2) // 3)), out)
        stamped = os.path.join(self.tmp, "stamped" + EXT)
        code, _, err = kit(KIT, "stamp", "--config", h.native(self.config), h.native(self.placeholder),
                           h.native(stamped))
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(digest(target), digest(stamped))
        if not h.WINDOWS:
            self.assertEqual(os.stat(target).st_mode & 0o777, 0o755)
        # --from names another directory; writing again replaces the file.
        code, _, err = kit(KIT, "launchers", "--config", h.native(self.config), "--output",
                           h.native(self.out), "--platform", h.PLATFORM, "--from", h.native(self.home))
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(tree(self.out), {NAME: digest(stamped)})

    def test_skill_root_gets_each_launcher_in_its_place(self):
        skill = os.path.join(self.tmp, "skill")
        os.makedirs(os.path.join(skill, "launcher"))
        code, out, err = kit(self.kit, "launchers", "--config", h.native(self.config),
                             "--skill", h.native(skill), "--platform", h.PLATFORM)
        self.assertEqual((code, err), (0, ""))
        place = os.path.join("launcher", h.PLATFORM, "skill-launcher" + EXT)
        self.assertTrue(out.startswith(h.native(os.path.join(skill, place)) + ": "), out)
        stamped = os.path.join(self.tmp, "stamped" + EXT)
        code, _, err = kit(KIT, "stamp", "--config", h.native(self.config), h.native(self.placeholder),
                           h.native(stamped))
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(tree(skill), {place: digest(stamped)})

    def test_refusals_write_nothing(self):
        other = "linux-arm64" if h.PLATFORM != "linux-arm64" else "linux-amd64"
        wrong = os.path.join(self.tmp, "wrong")
        os.makedirs(wrong)
        shutil.copy2(self.placeholder, os.path.join(wrong, "skill-launcher-%s%s"
                                                    % (other, ".exe" if other.startswith("windows") else "")))
        # Placeholders left from another release of the kit.
        old = os.path.join(self.tmp, "old")
        os.makedirs(old)
        with open(self.placeholder, "rb") as f:
            h.write(os.path.join(old, NAME), h.with_project_version(f.read(), "0.0.9"))
        invalid = json.dumps(dict(CONFIG, skillVersion="v3"))
        h.write(os.path.join(self.tmp, "invalid.json"), invalid)
        partial = json.dumps(dict(CONFIG, platforms={
            k: {"entry": v} for k, v in h.ENTRY.items() if k != h.PLATFORM}))
        h.write(os.path.join(self.tmp, "partial.json"), partial)
        p = lambda name: h.native(os.path.join(self.tmp, name))  # noqa: E731
        common = ["--config", p("config.json"), "-o", p("out")]
        cases = [
            # Every platform: the others' placeholders are not beside the kit.
            ([*common], 2, "no placeholder launcher for "),
            ([*common, "--platform", h.PLATFORM, "--platform", other], 2,
             "no placeholder launcher for " + other),
            ([*common, "--platform", other, "--from", p("wrong")], 2,
             "is a launcher for %s, not %s" % (h.PLATFORM, other)),
            ([*common, "--platform", "plan9-mips"], 2, "unknown platform 'plan9-mips'"),
            ([*common, "--platform", h.PLATFORM, "--from", p("old")], 2,
             "%s is a launcher of release 0.0.9 and this kit is of release " % p("old/" + NAME)),
            (["--config", p("config.json"), "-o", p("config.json"), "--platform", h.PLATFORM], 2,
             "is no directory"),
            (["--config", p("config.json"), "-o", p("missing"), "--platform", h.PLATFORM], 2, ""),
            (["--config", p("invalid.json"), "-o", p("out"), "--platform", h.PLATFORM], 1,
             "invalid.json: 1 problem; nothing was written\n  - %s:1:%d: skillVersion: must be a "
             "semantic version" % (p("invalid.json"), invalid.index('"v3"') + 1)),
            (["--config", p("partial.json"), "-o", p("out"), "--platform", h.PLATFORM], 1,
             "  - %s:1:%d: platforms.%s: must exist: a launcher is made for %s\n"
             % (p("partial.json"), partial.index('"platforms": ') + 14, h.PLATFORM, h.PLATFORM)),
            (["-o", p("out")], 2, "give the configuration with --config"),
            (["--config", p("config.json")], 2, "give the output directory with -o, or the Skill root"),
            ([*common, "--skill", p("out"), "--platform", h.PLATFORM], 2, "give -o or --skill, not both"),
            (["--config", p("config.json"), "--skill", p("config.json"), "--platform", h.PLATFORM], 2,
             "is no directory"),
            # The Skill's launcher directories are made only once every check passed.
            (["--config", p("invalid.json"), "--skill", p("out"), "--platform", h.PLATFORM], 1,
             "invalid.json: 1 problem; nothing was written"),
        ]
        for args, want_code, want_err in cases:
            with self.subTest(args=args):
                code, out, err = kit(self.kit, "launchers", *args)
                self.assertEqual((code, out), (want_code, ""), err)
                self.assertIn(want_err, err)
                self.assertTrue(err.startswith("skill-launcher-kit launchers: "), err)
                self.assertEqual(os.listdir(self.out), [])


if __name__ == "__main__":
    unittest.main()
