"""The author's path with skill-launcher-kit: init, lint's list of what is
left, pack-skill and its refusals, try playing the agent's loop. (The
README's author commands run as written on the release set, in
tests/release.)"""

import copy
import io
import json
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest
import zipfile

import harness as h

KIT = os.environ.get("SL_KIT", "")
SKILL_ID = "word-count"
HOST = "dl.word-count.dev"
PLATFORMS = ["linux-amd64", "linux-arm64", "windows-amd64", "darwin-amd64", "darwin-arm64"]


def kit(*args, env=None, cwd=None):
    p = subprocess.run([KIT, *args], capture_output=True, env=env, cwd=cwd)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def tree(root):
    """Every path below root with its type, for before/after comparisons."""
    out = set()
    for d, dirs, files in os.walk(root):
        for n in dirs + files:
            p = os.path.join(d, n)
            out.add((os.path.relpath(p, root), os.path.islink(p), os.path.isdir(p)))
    return out


@unittest.skipUnless(KIT and h.LAUNCHER, "SL_KIT and SL_LAUNCHER are not set; run through ctest")
@unittest.skipIf(h.WINDOWS or h.EMULATOR, "the author's path is played with a kit and launcher "
                 "that run natively (try starts the launcher itself)")
class AuthorPathTest(unittest.TestCase):
    def setUp(self):
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix="sl-author-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.dir = os.path.join(self.tmp, "wc")
        self.skill = os.path.join(self.dir, "skill")
        self.config = os.path.join(self.dir, "skill-config.json")

    def init(self):
        code, out, err = kit("init", SKILL_ID, self.dir)
        self.assertEqual((code, err), (0, ""), out)

    def finish(self):
        """What the author does after init: real host, a description, the
        business program, this host's launcher stamped."""
        self.init()
        with open(self.config) as f:
            text = f.read().replace("downloads.example.com", HOST)
        with open(self.config, "w") as f:
            f.write(text)
        md = os.path.join(self.skill, "SKILL.md")
        with open(md) as f:
            text = re.sub(r"\(skill-launcher-kit init placeholder[^)]*\)", "Counts words.", f.read())
        with open(md, "w") as f:
            f.write(text)
        entry = os.path.join(self.dir, "runtime", h.PLATFORM, "bin", "word-count_" + h.PLATFORM.replace("-", "_"))
        h.write(entry, '#!/bin/sh\necho "counted: $*"\necho "from $SKILL_PACKAGE_ROOT" >&2\nexit 3\n', 0o755)
        self.launcher = os.path.join(self.skill, "launcher", h.PLATFORM, "skill-launcher")
        code, out, err = kit("stamp", "--config", self.config, h.LAUNCHER, self.launcher)
        self.assertEqual((code, err), (0, ""), out)
        self.runtime_zip = os.path.join(self.tmp, "runtime.zip")
        code, out, err = kit("pack", os.path.join(self.dir, "runtime", h.PLATFORM), "-o", self.runtime_zip,
                             "--config", self.config, "--platform", h.PLATFORM)
        self.assertEqual((code, err), (0, ""), out)

    # ---- init and lint ----------------------------------------------------

    def test_init_then_lint_lists_what_is_left(self):
        self.init()
        files = sorted(p for p, link, d in tree(self.dir) if not d)
        self.assertEqual(files, ["README.md", "runtime/darwin-amd64/bin/word-count_darwin_amd64",
                                 "runtime/darwin-arm64/bin/word-count_darwin_arm64",
                                 "runtime/linux-amd64/bin/word-count_linux_amd64",
                                 "runtime/linux-arm64/bin/word-count_linux_arm64",
                                 "runtime/windows-amd64/bin/word-count_windows_amd64.exe",
                                 "skill-config.json", "skill/SKILL.md"])
        for key in PLATFORMS:
            self.assertTrue(os.path.isdir(os.path.join(self.skill, "launcher", key)))
        with open(self.config) as f:
            config = json.load(f)
        self.assertEqual(h.schema_errors(h.SKILL_CONFIG_SCHEMA, config), [])
        self.assertEqual(sorted(config["platforms"]), sorted(PLATFORMS))
        # The configuration is valid for the launcher; only its hosts are
        # placeholders, and config check says so until they are replaced.
        code, out, _ = kit("config", "check", self.config)
        self.assertEqual(code, 1)
        self.assertTrue(out.startswith(self.config + ": 3 placeholders left to replace before publishing\n"), out)
        self.assertNotIn("  - ", out)  # the configure step's marker of invalid fields
        # lint: the package is fine for the launcher; the to-do list is
        # exactly the placeholders, the description and the five launchers.
        code, out, _ = kit("lint", self.skill, "--config", self.config, "--platform", h.PLATFORM, "--json",
                           "--runtime-dir", os.path.join(self.dir, "runtime", h.PLATFORM))
        report = json.loads(out)
        todo = [(t["where"], t["what"].split(":")[0]) for t in report["todo"]]
        expected = [(self.config, f) for f in ("installDocUrl", "runtimeArchiveUrlTemplate",
                                               "skillArchiveUrlTemplate")]
        expected.append((os.path.join(self.skill, "SKILL.md") + ":4", "SKILL.md still holds the text init wrote"))
        for key in sorted(PLATFORMS):
            exe = ".exe" if key.startswith("windows") else ""
            expected.append((os.path.join(self.skill, "launcher", key, "skill-launcher" + exe),
                             "no launcher for " + key))
        self.assertEqual(todo, expected)
        self.assertEqual([f["kind"] for f in report["findings"]], ["manifest_missing"])
        # init's program at the entry is no business program: a problem.
        entry = os.path.join(self.dir, "runtime", h.PLATFORM, config["platforms"][h.PLATFORM]["entry"])
        self.assertEqual([(p["where"], p["what"].split(",")[0]) for p in report["problems"]],
                         [(entry, "the runtime's entry is the placeholder program init wrote")])
        self.assertEqual((code, report["passed"]), (1, False))

    def test_init_refuses(self):
        h.write(os.path.join(self.dir, "x"), "")
        for args, text in [(["init", "Word_Count", os.path.join(self.tmp, "n")], "is no skill id"),
                           (["init", "--version", "1.0", "wc", os.path.join(self.tmp, "n")], "no semantic version"),
                           (["init", "wc", self.dir], "is not empty")]:
            code, out, err = kit(*args)
            self.assertEqual((code, out), (2, ""), args)
            self.assertIn(text, err)
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "n")))

    # ---- the whole path ---------------------------------------------------

    def test_init_stamp_pack_pack_skill_try(self):
        self.finish()
        code, out, _ = kit("lint", self.skill, "--config", self.config, "--platform", h.PLATFORM, "--json")
        todo = [t["what"] for t in json.loads(out)["todo"]]
        self.assertEqual(todo, ["no launcher for " + k for k in sorted(PLATFORMS) if k != h.PLATFORM])
        skill_zip = os.path.join(self.tmp, "word-count-0.1.0.zip")
        code, out, err = kit("pack-skill", self.skill, "-o", skill_zip)
        self.assertEqual(code, 0, out + err)
        self.assertEqual(err.count("note: no launcher for "), 4)
        with open(skill_zip, "rb") as f:
            first = f.read()
        # Deterministic, and laid out with no top folder.
        code, _, _ = kit("pack-skill", self.skill, "-o", skill_zip)
        with open(skill_zip, "rb") as f:
            self.assertEqual((code, f.read()), (0, first))
        with zipfile.ZipFile(skill_zip) as z:
            modes = {i.filename: (i.external_attr >> 16) & 0o777 for i in z.infolist()}
            self.assertEqual(modes, {"SKILL.md": 0o644, "launcher/%s/skill-launcher" % h.PLATFORM: 0o755,
                                     "launcher/LICENSE": 0o644, "launcher/THIRD-PARTY-NOTICES": 0o644})
            unpacked = os.path.join(self.tmp, "installed")
            z.extractall(unpacked)
        self.assertLicencesBesideTheLaunchers(unpacked)
        # The agent's side: the installed Skill's launcher asks for the runtime.
        exe = os.path.join(unpacked, "launcher", h.PLATFORM, "skill-launcher")
        os.chmod(exe, 0o755)
        p = subprocess.run([exe, "check", "--workspace", self.tmp], capture_output=True)
        self.assertEqual((p.returncode, json.loads(p.stdout)["missingItems"][0]["kind"]), (20, "runtime_directory"))

        workdir = os.path.join(self.tmp, "tmpdir")
        os.makedirs(workdir)
        env = dict(os.environ, TMPDIR=workdir)
        p = subprocess.run([KIT, "try", self.skill, "--runtime", self.runtime_zip, "--", "one", "two words"],
                           capture_output=True, env=env)
        self.assertEqual(p.returncode, 3, p.stderr.decode())
        self.assertEqual(p.stdout, b"counted: one two words\n")
        err = p.stderr.decode()
        self.assertIn("from %s\n" % self.skill, err)
        steps = [l for l in err.splitlines() if re.match(r"try: \d\. ", l)]
        self.assertEqual([s.split()[1] for s in steps], ["1.", "2.", "3.", "4."], err)
        self.assertIn("try:    the launcher answered ready (exit 0)", err)
        self.assertEqual(os.listdir(workdir), [])  # the workspace is gone

    def assertLicencesBesideTheLaunchers(self, skill_root):
        # The texts of the tree the kit was built from, which cover the
        # launchers it makes.
        for name in ("LICENSE", "THIRD-PARTY-NOTICES"):
            with open(os.path.join(h.SOURCE_DIR, name), "rb") as want, \
                    open(os.path.join(skill_root, "launcher", name), "rb") as have:
                self.assertEqual(have.read(), want.read(), name)

    def test_pack_skill_puts_the_kits_licence_texts_in_place_of_the_trees(self):
        # A Skill that carries texts of its own (an older kit's, say) by those
        # names gets the kit's in the archive; the tree is not changed.
        self.finish()
        h.write(os.path.join(self.skill, "launcher", "LICENSE"), "an older text\n")
        skill_zip = os.path.join(self.tmp, "word-count-0.1.0.zip")
        code, out, err = kit("pack-skill", self.skill, "-o", skill_zip)
        self.assertEqual(code, 0, out + err)
        self.assertIn(": 4 files (1 launcher)", out)
        unpacked = os.path.join(self.tmp, "installed")
        with zipfile.ZipFile(skill_zip) as z:
            z.extractall(unpacked)
        self.assertLicencesBesideTheLaunchers(unpacked)
        with open(os.path.join(self.skill, "launcher", "LICENSE")) as f:
            self.assertEqual(f.read(), "an older text\n")

    # ---- try's refusals ---------------------------------------------------

    def test_try_refuses_dot_dot_and_links_writing_nothing(self):
        self.finish()
        with zipfile.ZipFile(self.runtime_zip) as good:
            members = [(i, good.read(i)) for i in good.infolist()]

        def with_member(info, data):
            buf = io.BytesIO()
            with zipfile.ZipFile(buf, "w") as z:
                for i, content in members:
                    z.writestr(copy.copy(i), content)  # writestr changes the info it is given
                z.writestr(info, data)
            path = os.path.join(self.tmp, "bad.zip")
            with open(path, "wb") as f:
                f.write(buf.getvalue())
            return path

        link = zipfile.ZipInfo("bin/link")
        link.create_system = 3
        link.external_attr = (stat.S_IFLNK | 0o777) << 16
        cases = [(zipfile.ZipInfo("../evil.txt"), b"x", "'..' segment"),
                 (zipfile.ZipInfo("bin/../../evil.txt"), b"x", "'..' segment"),
                 (zipfile.ZipInfo("/tmp/evil.txt"), b"x", "absolute path"),
                 (link, b"/etc/passwd", "symbolic link")]
        for info, data, why in cases:
            bad = with_member(info, data)
            workdir = os.path.join(self.tmp, "tmpdir")
            os.makedirs(workdir)
            before = tree(self.tmp)
            p = subprocess.run([KIT, "try", self.skill, "--runtime", bad], capture_output=True,
                               env=dict(os.environ, TMPDIR=workdir))
            err = p.stderr.decode()
            self.assertEqual((p.returncode, p.stdout), (1, b""), err)
            self.assertIn("try: step 2 (unpack) failed: %s: member '%s' is refused: " % (bad, info.filename), err)
            self.assertIn(why, err)
            self.assertIn("nothing was unpacked", err)
            self.assertEqual(tree(self.tmp), before, info.filename)
            self.assertEqual(os.listdir(workdir), [])
            self.assertFalse(os.path.exists("/tmp/evil.txt"))
            shutil.rmtree(workdir)

    def test_a_repeated_key_in_the_manifest_is_refused_by_pack_lint_and_try(self):
        # The launcher takes the last of a repeated key (case-folded) and answers ready; other
        # readers take the first. The kit refuses it wherever it reads a manifest.
        self.finish()
        runtime = os.path.join(self.dir, "runtime", h.PLATFORM)
        code, out, err = kit("manifest", runtime, "--config", self.config, "--platform", h.PLATFORM)
        self.assertEqual((code, err), (0, ""), out)
        manifest = os.path.join(runtime, "runtime-package.json")
        with open(manifest) as f:
            text = f.read().replace('"skillId": "word-count",\n',
                                    '"skillId": "word-count",\n  "SKILLID": "word-count",\n')
        with open(manifest, "w") as f:
            f.write(text)
        line = text[:text.index("SKILLID")].count("\n") + 1
        told = ('runtime-package.json:%d:3: SKILLID: is given twice, as "skillId" on line %d and '
                '"SKILLID" on line %d' % (line, line - 1, line))
        archive = os.path.join(self.tmp, "repeated.zip")
        code, out, err = kit("pack", runtime, "-o", archive, "--config", self.config,
                             "--platform", h.PLATFORM)
        self.assertEqual(code, 1, err)
        self.assertIn(told, out)
        self.assertFalse(os.path.exists(archive))
        code, out, err = kit("lint", self.skill, "--config", self.config, "--runtime-dir", runtime)
        self.assertEqual((code, err), (1, ""), out)
        self.assertIn("error: %s: the manifest's text: 1 problem\n  - %s/%s" % (manifest, runtime, told),
                      out)
        # The same manifest in a runtime ZIP.
        with zipfile.ZipFile(self.runtime_zip) as good, zipfile.ZipFile(archive, "w") as bad:
            for info in good.infolist():
                data = text.encode() if info.filename == "runtime-package.json" else good.read(info)
                bad.writestr(copy.copy(info), data)
        code, out, err = kit("try", self.skill, "--runtime", archive)
        self.assertEqual((code, out), (1, ""), err)
        self.assertIn("try: step 2 (unpack) failed: %s: its runtime-package.json has 1 problem\n  - %s"
                      % (archive, told), err)

    def test_try_reports_a_failing_step_with_the_launchers_answer(self):
        self.finish()
        # A runtime for another version: the second check is not ready.
        other = os.path.join(self.tmp, "other.zip")
        code, out, err = kit("pack", os.path.join(self.dir, "runtime", h.PLATFORM), "-o", other,
                             "--config", self.config, "--platform", h.PLATFORM, "--runtime-version", "9.9.9")
        self.assertEqual(code, 0, out + err)
        code, out, err = kit("try", self.skill, "--runtime", other)
        self.assertEqual((code, out), (1, ""), err)
        self.assertIn("try:    missing: runtime_version\n", err)
        self.assertIn("try:    launcher says: ", err)
        self.assertIn("try: step 3 (check again) failed: ", err)
        # No launcher where the docs put it.
        os.remove(self.launcher)
        code, out, err = kit("try", self.skill, "--runtime", self.runtime_zip)
        self.assertEqual(code, 2)
        self.assertIn("no launcher at " + self.launcher, err)

    def test_try_without_a_workspace_fails_as_a_step(self):
        self.finish()
        missing = os.path.join(self.tmp, "no-such-dir")
        p = subprocess.run([KIT, "try", self.skill, "--runtime", self.runtime_zip],
                           capture_output=True, env=dict(os.environ, TMPDIR=missing))
        self.assertEqual((p.returncode, p.stdout), (1, b""))
        self.assertEqual(p.stderr.decode(), "try: cannot make a temporary directory: mkdtemp %s/"
                         "skill-launcher-try-XXXXXX: no such file or directory\n" % missing)

    def test_try_says_what_it_could_not_remove(self):
        reason = h.cannot_run_as_nobody(KIT)
        if reason:
            self.skipTest(reason)
        self.finish()
        # The business program runs in the workspace and takes away try's
        # right to empty the directory that holds it.
        runtime = os.path.join(self.dir, "runtime", h.PLATFORM)
        h.write(os.path.join(runtime, "bin", "word-count_" + h.PLATFORM.replace("-", "_")),
                "#!/bin/sh\nchmod 500 ..\n", 0o755)
        code, out, err = kit("pack", runtime, "-o", self.runtime_zip, "--config", self.config,
                             "--platform", h.PLATFORM)
        self.assertEqual((code, err), (0, ""), out)
        os.chmod(self.tmp, 0o755)
        workdir = os.path.join(self.tmp, "tmpdir")
        os.makedirs(workdir)
        os.chown(workdir, 65534, 65534)
        p = subprocess.run([KIT, "try", self.skill, "--runtime", self.runtime_zip],
                           capture_output=True, env=dict(os.environ, TMPDIR=workdir),
                           preexec_fn=h.as_nobody())
        err = p.stderr.decode()
        self.assertEqual(p.returncode, 0, err)  # the business program's
        [temporary] = os.listdir(workdir)
        temporary = os.path.join(workdir, temporary)
        self.assertTrue(err.endswith(
            "try: cannot remove try's temporary directory %s: rmdir %s/workspace: permission denied; "
            "remove it yourself\n" % (temporary, temporary)), err)

    # ---- pack-skill's refusals --------------------------------------------

    def test_pack_skill_refusals(self):
        self.finish()
        skill_zip = os.path.join(self.tmp, "s.zip")
        other_config = os.path.join(self.tmp, "other.json")
        with open(self.config) as f:
            c = json.load(f)
        c["skillVersion"] = "0.2.0"
        with open(other_config, "w") as f:
            json.dump(c, f)
        launcher_dir = os.path.join(self.skill, "launcher")
        wrong_folder = "linux-arm64" if h.PLATFORM != "linux-arm64" else "linux-amd64"

        def skill_md(text):
            return lambda: h.write(os.path.join(self.skill, "SKILL.md"), text)

        cases = [
            ("runtime cache", lambda: h.write(os.path.join(self.skill, ".skill-runtime", "x"), "x"),
             ".skill-runtime", "runtime content in the Skill: the launcher's default cache directory"),
            ("nested manifest", lambda: h.write(os.path.join(self.skill, "docs", "runtime-package.json"), "{}"),
             "docs/runtime-package.json", "a runtime directory inside the Skill (docs/runtime-package.json)"),
            ("legacy bin", lambda: os.makedirs(os.path.join(self.skill, "bin")),
             "bin", "a name the launcher reserves for old runtime content"),
            ("manifest at the root", lambda: h.write(os.path.join(self.skill, "runtime-package.json"), "{}"),
             "runtime-package.json", "a name the launcher reserves for old runtime content"),
            ("link", lambda: os.symlink("SKILL.md", os.path.join(self.skill, "README.md")),
             "README.md", "a link is in the Skill"),
            ("other version", lambda: (os.makedirs(os.path.join(self.skill, "tools")),
                                       kit("stamp", "--config", other_config, h.LAUNCHER,
                                           os.path.join(self.skill, "tools", "skill-launcher"))),
             "tools/skill-launcher", "the launcher's configuration differs from that of"),
            ("wrong folder", lambda: shutil.copy(self.launcher, os.path.join(launcher_dir, wrong_folder)),
             "launcher/%s/skill-launcher" % wrong_folder,
             "the launcher is built for %s but lies in the %s folder" % (h.PLATFORM, wrong_folder)),
            ("no launcher", lambda: os.remove(self.launcher), "", "no launcher is in the Skill"),
            ("placeholder host", lambda: kit("stamp", "--config", os.path.join(self.dir, "p.json"),
                                             h.LAUNCHER, self.launcher),
             "launcher/%s/skill-launcher" % h.PLATFORM,
             "the launchers' installDocUrl: https://downloads.example.com/i.md is on "
             "downloads.example.com, a host reserved for examples"),
            ("SKILL.md version", skill_md("---\nname: word-count\nversion: 0.2.0\n---\n"),
             "SKILL.md:3", "SKILL.md does not name the launchers' skill and version "
                         "(expected name word-count, version 0.1.0, found name word-count, version 0.2.0)"),
            ("SKILL.md indented", skill_md("---\n name: word-count\nversion: 0.1.0\n---\n"),
             "SKILL.md:2", "the key \" name\" is not read"),
            ("init's text", skill_md("---\nname: word-count\nversion: 0.1.0\n---\n"
                                     "skill-launcher-kit init placeholder\n"),
             "SKILL.md:5", "SKILL.md still holds the text init wrote"),
        ]
        with open(os.path.join(self.dir, "p.json"), "w") as f:
            json.dump(dict(c, skillVersion="0.1.0", installDocUrl="https://downloads.example.com/i.md"), f)
        pristine = os.path.join(self.tmp, "pristine")
        shutil.copytree(self.skill, pristine, symlinks=True)
        for name, spoil, where, what in cases:
            shutil.rmtree(self.skill)
            shutil.copytree(pristine, self.skill, symlinks=True)
            spoil()
            code, out, err = kit("pack-skill", self.skill, "-o", skill_zip)
            self.assertEqual(code, 1, (name, out, err))
            self.assertIn(os.path.join(self.skill, where).rstrip("/") + ": " + what, out, name)
            self.assertIn("\n  fix: ", out, name)
            self.assertIn("nothing written", err, name)
            self.assertFalse(os.path.exists(skill_zip), name)
        code, out, err = kit("pack-skill", self.skill, "-o", os.path.join(self.skill, "s.zip"))
        self.assertEqual(code, 2)
        self.assertIn("write it outside the Skill root", err)


if __name__ == "__main__":
    unittest.main()
