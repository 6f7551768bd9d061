"""The author's mistakes the kit stops before publishing: each one told with
its file (and line), its fix and its exit code, and nothing written. Run
natively and under Wine, with paths relative to the author's directory."""

import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import harness as h

KIT = os.environ.get("SL_KIT", "")
EXE = ".exe" if h.PLATFORM.startswith("windows") else ""
# A platform whose file system ignores letter case, configured beside this
# host's (its launcher left out: a note for pack-skill, a to-do for lint).
FOLDING = "darwin-arm64" if h.PLATFORM != "darwin-arm64" else "windows-amd64"
HOST = "dl.wc.dev"


def n(path):
    """A relative path as the kit writes it on this platform."""
    return h.native(path)


@unittest.skipUnless(KIT and h.LAUNCHER, "SL_KIT and SL_LAUNCHER are not set; run through ctest")
class AuthorMistakesTest(unittest.TestCase):
    def setUp(self):
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix="sl-mistakes-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        code, out, err = self.kit("init", "wc", "wc")
        self.assertEqual(code, 0, out + err)
        self.config = self.read_config()
        self.config["platforms"] = {k: v for k, v in self.config["platforms"].items()
                                    if k in (h.PLATFORM, FOLDING)}
        for key in ("installDocUrl", "runtimeArchiveUrlTemplate", "skillArchiveUrlTemplate"):
            self.config[key] = self.config[key].replace("downloads.example.com", HOST)
        self.write_config(self.config)
        md = self.path("wc/skill/SKILL.md")
        with open(md) as f:
            text = re.sub(r"\(skill-launcher-kit init placeholder[^)]*\)", "Counts words.", f.read())
        h.write(md, text)
        self.entry = "wc/runtime/%s/%s" % (h.PLATFORM, self.config["platforms"][h.PLATFORM]["entry"])
        h.write(self.path(self.entry), "#!/bin/sh\necho counted\n", 0o755)
        self.stamp()

    def kit(self, *args):
        p = subprocess.run(h.EMULATOR + [KIT, *args], capture_output=True, cwd=self.tmp)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")

    def path(self, relative):
        return os.path.join(self.tmp, relative)

    def read_config(self):
        with open(self.path("wc/skill-config.json")) as f:
            return json.load(f)

    def write_config(self, config, name="wc/skill-config.json"):
        h.write(self.path(name), json.dumps(config, indent=2))

    def stamp(self, config="wc/skill-config.json"):
        code, out, err = self.kit("stamp", "--config", n(config), h.native(h.LAUNCHER),
                                  n("wc/skill/launcher/%s/skill-launcher%s" % (h.PLATFORM, EXE)))
        self.assertEqual(code, 0, out + err)

    def tree(self):
        found = set()
        for d, dirs, files in os.walk(self.tmp):
            found.update(os.path.relpath(os.path.join(d, x), self.tmp) for x in dirs + files)
        return found

    def test_mistakes_are_refused_naming_file_and_fix(self):
        launcher = n("wc/skill/launcher/%s/skill-launcher%s" % (h.PLATFORM, EXE))

        def host_changed():
            self.write_config(dict(self.config, installDocUrl="https://new.wc.dev/install.md"))

        def version_bumped_in_skill_md():
            h.write(self.path("wc/skill/SKILL.md"), "---\nname: wc\nversion: 0.2.0\n---\n")

        def placeholder_host():
            self.write_config(dict(self.config, installDocUrl="https://localhost/install.md"))
            self.stamp()

        def init_program():
            code, _, _ = self.kit("init", "wc", "fresh")
            shutil.copy(self.path("fresh/" + self.entry[3:]), self.path(self.entry))

        pack_skill = ["pack-skill", n("wc/skill"), "-o", "s.zip"]
        lint = ["lint", n("wc/skill"), "--config", n("wc/skill-config.json"), "--platform", h.PLATFORM]
        pack = ["pack", n("wc/runtime/" + h.PLATFORM), "-o", "r.zip", "--config",
                n("wc/skill-config.json"), "--platform", h.PLATFORM]
        cases = [
            # A capitalised reserved name: the Windows and macOS launchers
            # find it as "bin", whatever this host's file system does.
            ("Bin", lambda: os.makedirs(self.path("wc/skill/Bin")), pack_skill, 1,
             n("wc/skill/Bin") + ": a name the launcher reserves for old runtime content"),
            ("Bin, lint", lambda: os.makedirs(self.path("wc/skill/Bin")), lint, 1,
             n("wc/skill/Bin") + ": a name reserved for old runtime content is in the Skill root"),
            ("Runtime file", lambda: h.write(self.path("wc/skill/Runtime"), "x"), pack_skill, 1,
             n("wc/skill/Runtime") + ": a name the launcher reserves"),
            # Stale launchers after a change of host.
            ("host changed, lint", host_changed, lint, 1,
             launcher + ": the launcher carries another configuration than " +
             n("wc/skill-config.json") + " (installDocUrl: https://dl.wc.dev/skills/wc/install.md "
             "against https://new.wc.dev/install.md)\n  fix: write the launchers again: "
             "skill-launcher-kit launchers --config " + n("wc/skill-config.json") + " --skill " +
             n("wc/skill")),
            ("host changed, pack-skill --config", host_changed,
             pack_skill + ["--config", n("wc/skill-config.json")], 1,
             launcher + ": the launcher carries another configuration than"),
            # A version bumped in SKILL.md but not in the launchers.
            ("version bump", version_bumped_in_skill_md, pack_skill, 1,
             n("wc/skill/SKILL.md") + ":3: SKILL.md does not name the launchers' skill and version "
             "(expected name wc, version 0.1.0, found name wc, version 0.2.0)\n  fix: if SKILL.md "
             "names the Skill's new version, write the launchers again"),
            ("placeholder host", placeholder_host, pack_skill, 1,
             "is on localhost, a host reserved for examples"),
            ("init's program", init_program, pack, 1,
             ": the entry is the placeholder program init wrote"),
        ]
        pristine = self.path("pristine")
        shutil.copytree(self.path("wc"), pristine)
        for name, spoil, args, code, text in cases:
            with self.subTest(name):
                shutil.rmtree(self.path("wc"))
                shutil.rmtree(self.path("fresh"), True)
                shutil.copytree(pristine, self.path("wc"))
                spoil()
                before = self.tree()
                got, out, err = self.kit(*args)
                self.assertEqual(got, code, out + err)
                self.assertIn(text, out)
                self.assertEqual(self.tree(), before)  # nothing written

    def test_example_hosts_pass_for_a_local_test_only_when_asked(self):
        self.write_config(dict(self.config, installDocUrl="https://wc.test/install.md"))
        self.stamp()
        code, out, err = self.kit("pack-skill", n("wc/skill"), "-o", "s.zip")
        self.assertEqual(code, 1, out + err)
        self.assertIn("--allow-example-hosts", out)
        code, out, err = self.kit("pack-skill", n("wc/skill"), "-o", "s.zip", "--allow-example-hosts")
        self.assertEqual(code, 0, out + err)
        self.assertTrue(os.path.isfile(self.path("s.zip")))

    def test_lint_is_a_gate_with_strict_and_annotations(self):
        code, out, err = self.kit("init", "fresh", "fresh")
        args = ["lint", n("fresh/skill"), "--config", n("fresh/skill-config.json"), "--platform", h.PLATFORM]
        code, out, _ = self.kit(*args)
        self.assertEqual(code, 0, out)  # the launcher would take it
        code, out, _ = self.kit(*args, "--strict")
        self.assertEqual(code, 1, out)
        self.assertIn("not ready to publish (--strict): 0 warnings and ", out)
        code, out, _ = self.kit(*args, "--strict", "--format", "github")
        self.assertEqual(code, 1, out)
        self.assertIn("::error file=%s,line=4,title=skill-launcher-kit lint%%3A left to do::SKILL.md "
                      "still holds the text init wrote%%0Afix: " % n("fresh/skill/SKILL.md"), out)
        code, out, _ = self.kit(*args, "--strict", "--format", "json")
        report = json.loads(out)
        self.assertEqual((report["passed"], report["strict"]), (False, True))
        [md] = [t for t in report["todo"] if t["file"].endswith("SKILL.md")]
        self.assertEqual((md["line"], md["column"], md["where"]), (4, 0, n("fresh/skill/SKILL.md") + ":4"))


@unittest.skipUnless(KIT and h.LAUNCHER, "SL_KIT and SL_LAUNCHER are not set; run through ctest")
@unittest.skipIf(h.WINDOWS, "these names can't be made for a Windows program to see")
class SkillMemberNamesTest(unittest.TestCase):
    """pack-skill and lint hold every member of a Skill to the names a runtime
    may hold, and lint prints what it names without terminal escapes."""

    def test_names_some_platform_cannot_hold(self):
        tmp = os.path.realpath(tempfile.mkdtemp(prefix="sl-names-"))
        self.addCleanup(shutil.rmtree, tmp, True)
        skill = os.path.join(tmp, "skill")
        h.write(os.path.join(skill, "SKILL.md"), h.SKILL_MD)
        config = os.path.join(tmp, "config.json")
        h.write(config, json.dumps(h.shipped_config(
            installDocUrl="https://dl.corvane.dev/i.md",
            runtimeArchiveUrlTemplate="https://dl.corvane.dev/{version}/{platform}.zip",
            skillArchiveUrlTemplate="https://dl.corvane.dev/{version}/c.zip")))
        launcher = os.path.join(skill, "launcher", h.PLATFORM, "skill-launcher")
        os.makedirs(os.path.dirname(launcher))
        p = subprocess.run(h.EMULATOR + [KIT, "stamp", "--config", config, h.LAUNCHER, launcher], capture_output=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        for name, shown in [(b"..\\..\\evil.txt", "..\\..\\evil.txt"), (b"\x1b[2Jx.md", '"\\u001b[2Jx.md"'),
                            (b"\xff.md", '"\\xff.md"'), (b"CON.md", "CON.md"), (b"aux", "aux"),
                            (b"notes.", "notes."), (b"notes ", "notes ")]:
            with self.subTest(name):
                member = os.path.join(os.fsencode(skill), b"docs", name)
                h.write(member, b"x")
                archive = os.path.join(tmp, "s.zip")
                p = subprocess.run(h.EMULATOR + [KIT, "pack-skill", skill, "-o", archive], capture_output=True)
                out = p.stdout.decode("utf-8", "replace")
                self.assertEqual(p.returncode, 1, out)
                self.assertIn(os.path.join(skill, "docs") + "/", out)
                self.assertIn(": the name can't travel in the Skill archive" if name != b"\xff.md"
                              else ": the name is not valid UTF-8", out)
                self.assertFalse(os.path.exists(archive))
                p = subprocess.run(h.EMULATOR + [KIT, "lint", skill, "--config", config, "--platform", h.PLATFORM],
                                   capture_output=True)
                self.assertEqual(p.returncode, 1, p.stdout)
                self.assertNotIn(b"\x1b", p.stdout)  # no terminal escape reaches the terminal
                os.remove(member)
        # Twins: one file on macOS and Windows.
        for first, second in [("README.md", "readme.md"), ("caf\u00e9.md", "cafe\u0301.md")]:
            with self.subTest(second):
                h.write(os.path.join(skill, first), "x")
                h.write(os.path.join(skill, second), "y")
                archive = os.path.join(tmp, "s.zip")
                p = subprocess.run(h.EMULATOR + [KIT, "pack-skill", skill, "-o", archive], capture_output=True)
                out = p.stdout.decode()
                self.assertEqual(p.returncode, 1, out)
                self.assertRegex(out, "%s: differs from %s only in letter case or Unicode normalization"
                                 % tuple(re.escape(os.path.join(skill, n)) for n in sorted([first, second])[::-1]))
                self.assertFalse(os.path.exists(archive))
                os.remove(os.path.join(skill, first))
                os.remove(os.path.join(skill, second))


@unittest.skipUnless(KIT and h.LAUNCHER, "SL_KIT and SL_LAUNCHER are not set; run through ctest")
@unittest.skipIf(h.WINDOWS or h.EMULATOR, "compares with the archives this host's kit makes")
class ReleaseTest(unittest.TestCase):
    def setUp(self):
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix="sl-release-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.dir = os.path.join(self.tmp, "wc")
        subprocess.run([KIT, "init", "wc", self.dir], check=True, capture_output=True)
        self.config_path = os.path.join(self.dir, "skill-config.json")
        with open(self.config_path) as f:
            config = json.load(f)
        config["platforms"] = {h.PLATFORM: config["platforms"][h.PLATFORM]}
        for key in ("installDocUrl", "runtimeArchiveUrlTemplate", "skillArchiveUrlTemplate"):
            config[key] = config[key].replace("downloads.example.com", HOST)
        self.config = config
        h.write(self.config_path, json.dumps(config))
        md = os.path.join(self.dir, "skill", "SKILL.md")
        with open(md) as f:
            text = re.sub(r"\(skill-launcher-kit init placeholder[^)]*\)", "Counts words.", f.read())
        h.write(md, text)
        h.write(os.path.join(self.dir, "runtime", h.PLATFORM, config["platforms"][h.PLATFORM]["entry"]),
                "#!/bin/sh\necho counted\n", 0o755)
        launcher = os.path.join(self.dir, "skill", "launcher", h.PLATFORM, "skill-launcher")
        subprocess.run([KIT, "stamp", "--config", self.config_path, h.LAUNCHER, launcher], check=True,
                       capture_output=True)
        self.out = os.path.join(self.tmp, "upload")

    def release(self, *extra):
        p = subprocess.run([KIT, "release", "--config", self.config_path, "--skill",
                            os.path.join(self.dir, "skill"), "--runtimes", os.path.join(self.dir, "runtime"),
                            "-o", self.out, *extra], capture_output=True, cwd=self.tmp)
        return p.returncode, p.stdout.decode(), p.stderr.decode()

    def test_release_lays_out_what_pack_and_pack_skill_make(self):
        code, out, err = self.release()
        self.assertEqual(code, 0, out + err)
        skill_url = self.config["skillArchiveUrlTemplate"].replace("{version}", "0.1.0").replace("{skill}", "wc")
        runtime_url = self.config["runtimeArchiveUrlTemplate"].replace("{version}", "0.1.0") \
            .replace("{platform}", h.PLATFORM).replace("{skill}", "wc")
        skill_name, runtime_name = skill_url.rsplit("/", 1)[1], runtime_url.rsplit("/", 1)[1]
        self.assertEqual(sorted(os.listdir(self.out)), sorted(["SHA256SUMS", "uploads.txt", skill_name, runtime_name]))
        with open(os.path.join(self.out, "uploads.txt")) as f:
            lines = [l for l in f.read().splitlines() if not l.startswith("#")]
        self.assertEqual(lines, ["%s %s" % (skill_name, skill_url), "%s %s" % (runtime_name, runtime_url)])
        with open(os.path.join(self.out, "SHA256SUMS")) as f:
            for line in f.read().splitlines():
                digest, name = line.split("  ")
                with open(os.path.join(self.out, name), "rb") as g:
                    self.assertEqual(hashlib.sha256(g.read()).hexdigest(), digest, name)
        # Byte for byte what pack-skill and pack make.
        subprocess.run([KIT, "pack-skill", os.path.join(self.dir, "skill"), "-o", os.path.join(self.tmp, "s.zip")],
                       check=True, capture_output=True)
        subprocess.run([KIT, "pack", os.path.join(self.dir, "runtime", h.PLATFORM), "-o",
                        os.path.join(self.tmp, "r.zip"), "--config", self.config_path, "--platform", h.PLATFORM],
                       check=True, capture_output=True)
        for made, released in (("s.zip", skill_name), ("r.zip", runtime_name)):
            with open(os.path.join(self.tmp, made), "rb") as a, open(os.path.join(self.out, released), "rb") as b:
                self.assertEqual(a.read(), b.read(), released)
        with zipfile.ZipFile(os.path.join(self.out, runtime_name)) as z:
            self.assertIn("runtime-package.json", z.namelist())

    def test_release_refusals_leave_nothing(self):
        os.makedirs(self.out)
        code, out, err = self.release()
        self.assertEqual((code, out), (2, ""))
        self.assertIn("exists; give a new directory", err)
        os.rmdir(self.out)
        # Every platform's runtime at one URL.
        two = dict(self.config, runtimeArchiveUrlTemplate="https://%s/{version}/runtime.zip" % HOST)
        two["platforms"] = dict(self.config["platforms"], **{FOLDING: {"entry": "bin/wc"}})
        h.write(self.config_path, json.dumps(two))
        code, out, err = self.release()
        self.assertEqual(code, 1, out + err)
        self.assertIn("two files would be served at https://%s/0.1.0/runtime.zip" % HOST, out)
        self.assertIn("no launcher for %s, which the configuration lists" % FOLDING, out)
        self.assertIn("bin/wc: the entry for %s is not a regular file" % FOLDING, out)
        self.assertIn("nothing written", err)
        self.assertEqual(sorted(os.listdir(self.tmp)), ["wc"])  # no OUT, no temporary directory


if __name__ == "__main__":
    unittest.main()
