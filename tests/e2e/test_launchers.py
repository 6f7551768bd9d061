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
        code, out, err = kit(KIT, "stamp", "--config", h.native(self.config), h.native(self.placeholder),
                             h.native(stamped))
        self.assertEqual((code, err), (0, ""), out)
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
        code, out, err = kit(KIT, "stamp", "--config", h.native(self.config), h.native(self.placeholder),
                             h.native(stamped))
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(tree(skill), {place: digest(stamped)})

    @unittest.skipUnless(h.PLATFORM in ("linux-amd64", "linux-arm64"),
                         "the other Linux launcher is made from this one's ELF bytes")
    def test_all_or_nothing(self):
        # Two placeholders, this Linux launcher and one patched to the other Linux platform
        # (its ELF machine and its region's platform key: a launcher as the kit reads it).
        other = "linux-arm64" if h.PLATFORM == "linux-amd64" else "linux-amd64"
        with open(self.placeholder, "rb") as f:
            data = bytearray(f.read())
        data[18:20] = (183 if other == "linux-arm64" else 62).to_bytes(2, "little")
        at = data.index(h.REGION_MARKER) + 48
        data[at:at + 16] = other.encode().ljust(16, b"\0")
        h.write(os.path.join(self.home, "skill-launcher-" + other), bytes(data), 0o755)
        config = os.path.join(self.tmp, "two.json")
        h.write(config, json.dumps(dict(CONFIG, platforms={
            p: {"entry": h.ENTRY[p]} for p in ("linux-amd64", "linux-arm64")})))
        args = ["--config", config, "--platform", "linux-amd64", "--platform", "linux-arm64"]
        code, out, err = kit(self.kit, "launchers", *args, "-o", self.out)
        self.assertEqual((code, err), (0, ""), out)
        self.assertEqual(sorted(os.listdir(self.out)), ["skill-launcher-linux-amd64",
                                                        "skill-launcher-linux-arm64"])
        skill = os.path.join(self.tmp, "skill")

        def file_at(relative):
            def make():
                h.write(os.path.join(skill, relative), "not a directory")
            return make

        def directory_at(relative):
            return lambda: os.makedirs(os.path.join(skill, relative))

        # Each place is checked before anything is written: linux-amd64's launcher, the first
        # in the platforms' order, was once written before linux-arm64's place failed.
        cases = [
            (file_at("launcher/linux-arm64"), os.path.join(skill, "launcher", "linux-arm64") +
             " is a file, where the launcher's directory must be; nothing was written"),
            (file_at("launcher"), os.path.join(skill, "launcher") +
             " is a file, where the launcher's directory must be; nothing was written"),
            (directory_at("launcher/linux-arm64/skill-launcher"),
             os.path.join(skill, "launcher", "linux-arm64", "skill-launcher") +
             " is a directory, where the launcher must be; nothing was written"),
        ]
        for make, message in cases:
            with self.subTest(message):
                shutil.rmtree(skill, ignore_errors=True)
                os.makedirs(skill)
                make()
                before = sorted(os.path.relpath(os.path.join(d, n), skill)
                                for d, dirs, files in os.walk(skill) for n in dirs + files)
                code, out, err = kit(self.kit, "launchers", *args, "--skill", skill)
                self.assertEqual((code, out, err), (2, "", "skill-launcher-kit launchers: %s\n" % message))
                self.assertEqual(sorted(os.path.relpath(os.path.join(d, n), skill)
                                        for d, dirs, files in os.walk(skill) for n in dirs + files),
                                 before)
        # A write that fails once the places are made (here: no room for a temporary file in a
        # directory this user can't write) leaves nothing behind, not even the directories made.
        if not h.cannot_run_as_nobody(self.kit):
            shutil.rmtree(skill)
            os.makedirs(os.path.join(skill, "launcher", "linux-arm64"))
            os.chmod(os.path.join(skill, "launcher", "linux-arm64"), 0o555)
            os.chmod(self.tmp, 0o755)
            for d, dirs, files in os.walk(self.tmp):
                for n in dirs:
                    os.chmod(os.path.join(d, n), os.stat(os.path.join(d, n)).st_mode | 0o755)
            os.chmod(skill, 0o777)
            os.chmod(os.path.join(skill, "launcher"), 0o777)
            p = subprocess.run(h.EMULATOR + [self.kit, "launchers", *args, "--skill", skill], capture_output=True,
                               preexec_fn=h.as_nobody())
            err = p.stderr.decode()
            self.assertEqual(p.returncode, 2, err)
            self.assertIn("permission denied; nothing was written\n", err)
            self.assertEqual(sorted(os.listdir(os.path.join(skill, "launcher"))), ["linux-arm64"])
            self.assertEqual(os.listdir(os.path.join(skill, "launcher", "linux-arm64")), [])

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
