"""The kit speaks English to authors: broken Skills and configurations are
told with the line or path at fault and without the launcher's Chinese
(which may only follow on "launcher says:" lines); launchers cut short or
reached through links; --help on every command word."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness as h

KIT = os.environ.get("SL_KIT", "")
CJK = re.compile("[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]")


def kit(*args, shell=None):
    if shell:
        p = subprocess.run(["bash", "-c", shell], capture_output=True)
    else:
        p = subprocess.run(h.EMULATOR + [KIT, *args], capture_output=True)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def chinese_lines(text):
    return [line for line in text.splitlines()
            if CJK.search(line) and not line.lstrip().startswith("launcher says: ")]


@unittest.skipUnless(KIT, "SL_KIT is not set; run through ctest")
@unittest.skipIf(h.WINDOWS, "its table gives the kit paths in this host's form and expects them back in "
                              "Windows form; under Wine the two differ (to be made alike)")
class EnglishTest(unittest.TestCase):
    def setUp(self):
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix="sl-english-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.skill = os.path.join(self.tmp, "skill")
        h.write(os.path.join(self.skill, "SKILL.md"), h.SKILL_MD)
        self.config = os.path.join(self.tmp, "config.json")
        with open(self.config, "w") as f:
            json.dump(h.shipped_config(), f)
        self.rt = os.path.join(self.tmp, "rt")
        h.make_runtime(self.rt)

    def lint(self, *extra):
        return kit("lint", self.skill, "--config", self.config, "--platform", h.PLATFORM, *extra)

    def test_a_directory_lint_cannot_read_is_said(self):
        reason = h.cannot_run_as_nobody(KIT)
        if reason:
            self.skipTest(reason)
        os.chmod(self.tmp, 0o755)
        private = os.path.join(self.skill, "docs", "private")
        h.write(os.path.join(private, "notes.md"), "")
        os.chmod(private, 0o000)
        p = subprocess.run(h.EMULATOR + [KIT, "lint", self.skill, "--config", self.config,
                                         "--platform", h.PLATFORM],
                           capture_output=True, preexec_fn=h.as_nobody())
        out = p.stdout.decode()
        self.assertEqual((p.returncode, p.stderr), (0, b""), out)
        self.assertIn("warning: %s: lint could not read this directory, so nothing below it was "
                      "checked: open %s: permission denied\n  fix: make it readable and searchable\n"
                      % (private, private), out)

    def test_broken_skills_are_told_by_line_or_path(self):
        skill_md = os.path.join(self.skill, "SKILL.md")
        where = h.native(skill_md)

        def front(body):
            return lambda: h.write(skill_md, "---\n" + body + "---\n# Corvane\n")

        def fifo():
            os.remove(skill_md)
            os.mkfifo(skill_md)

        def manifest_with(*paths):
            def change():
                entry = h.ENTRY[h.PLATFORM]
                size = os.path.getsize(os.path.join(self.rt, entry))
                h.write(os.path.join(self.rt, "runtime-package.json"),
                        h.manifest([(entry, size, True)] + [(p, 1, False) for p in paths]))
            return change

        cases = [
            ("missing SKILL.md", lambda: os.remove(skill_md), (),
             where + ": there is no SKILL.md in the Skill root"),
            ("3 MB SKILL.md", lambda: h.write(skill_md, "x" * 3_000_000), (),
             where + ": SKILL.md is larger than 2 MiB"),
            ("repeated key", front("name: corvane\nversion: 0.1.9\nname: corvane\n"), (),
             where + ":4: the key name appears a second time"),
            ("space before the colon", front("name : corvane\nversion: 0.1.9\n"), (),
             where + ":2: the key \"name \" is not read"),
            ("capital letter", front("Name: corvane\nversion: 0.1.9\n"), (),
             where + ":2: the key \"Name\" is not read"),
            ("indented keys", front("  name: corvane\n  version: 0.1.9\n"), (),
             where + ":2: the key \"  name\" is not read"),
            ("a comment after the version", front("name: corvane\nversion: 0.1.9 # first\n"), (),
             where + ":3: the version \"0.1.9 # first\" is not a semantic version"),
            ("no closing line", lambda: h.write(skill_md, "---\nname: corvane\nversion: 0.1.9\n"),
             (), where + ":4: the front matter has no closing \"---\" line"),
            ("unsafe listed path", manifest_with("../evil.txt"), ("--runtime-dir", self.rt),
             "the listed path \"../evil.txt\" is unsafe"),
            ("every unsafe listed path", manifest_with("../evil.txt", "a/./b", "CON.txt"),
             ("--runtime-dir", self.rt),
             "  cause: the listed path \"../evil.txt\" is unsafe: a name ends in \".\" or a "
             "space, or is \".\" or \"..\"\n"
             "  cause: the listed path \"a/./b\" is unsafe: it must be a clean relative path of "
             "/-separated names (not empty, no leading /, no empty or . segment, no .. after a "
             "name) without any of \\ : < > \" | ? *\n"
             "  cause: the listed path \"CON.txt\" is unsafe: a name is a Windows device name"),
            ("clashing listed paths", manifest_with(h.ENTRY[h.PLATFORM].upper()),
             ("--runtime-dir", self.rt), "the listed path \"%s\" is listed twice, or equals "
             "another listed path once lower-cased" % h.ENTRY[h.PLATFORM].upper()),
            ("broken manifest JSON",
             lambda: h.write(os.path.join(self.rt, "runtime-package.json"), '{\n  "entry": }\n'),
             ("--runtime-dir", self.rt),
             h.native(os.path.join(self.rt, "runtime-package.json")) + ":2:12: "),
        ]
        if not h.WINDOWS:
            cases.append(("FIFO", fifo, (), where + ": SKILL.md is a special file"))
        for name, change, extra, expected in cases:
            with self.subTest(name):
                # Each case starts from a sound Skill and runtime.
                if os.path.lexists(skill_md):
                    os.remove(skill_md)
                h.write(skill_md, h.SKILL_MD)
                shutil.rmtree(self.rt)
                h.make_runtime(self.rt)
                change()
                code, out, err = self.lint(*extra)
                self.assertEqual((code, err), (1, ""), out)
                self.assertIn(expected, out)
                self.assertEqual(chinese_lines(out), [])
                self.assertIn("  launcher says: ", out)

    def test_broken_configurations_are_told_by_line_or_field(self):
        good = h.shipped_config()
        indented = json.dumps(good, indent=2)
        line_of = lambda text, needle: text[:text.index(needle)].count("\n") + 1  # noqa: E731
        # What PowerShell writes: UTF-16 with a byte-order mark (Windows PowerShell's >), or
        # UTF-8 with one (its -Encoding utf8).
        save_as = ("save it as UTF-8 without a byte-order mark (PowerShell 7: Set-Content -Encoding "
                   "utf8NoBOM; Windows PowerShell 5.1, whose -Encoding utf8 adds the mark: "
                   "[IO.File]::WriteAllText(PATH, TEXT))")
        repeated = indented.replace('"skillId": "corvane",',
                                    '"skillId": "corvane",\n  "SKILLID": "other",')
        twice = indented.replace('"entry": "%s"' % h.ENTRY[h.PLATFORM],
                                 '"entry": "%s", "entry": "bin/x"' % h.ENTRY[h.PLATFORM])
        rlo = json.dumps({**good, "installDocUrl": "https://dl.corvane.dev\u202e/doc.md"}, indent=2,
                         ensure_ascii=False)
        escaped = json.dumps({**good, "skillArchiveUrlTemplate":
                              "https://dl.corvane.dev/c-{version}%E2%80%AE.zip"}, indent=2)
        wrong_key = json.dumps({**good, "platforms": {"Linux-amd64": {"entry": "bin/x"}}}, indent=2)
        bad_version = json.dumps({**good, "skillVersion": "1.0"}, indent=2)
        cases = [
            ("syntax", indented[:-2] + ",\n}", ":%d:1: the configuration text" % (indented.count("\n") + 1)),

            ("unknown key and missing key",
             json.dumps({**{k: v for k, v in good.items() if k != "installDocUrl"}, "bogus": 1},
                        indent=2),
             "bogus: is not a field of the configuration"),
            # A missing field is placed at the object it is missing from.
            ("missing key", json.dumps({k: v for k, v in good.items() if k != "installDocUrl"}),
             ":1:1: installDocUrl: missing; must be an https URL"),
            ("trailing", json.dumps(good) + " {}", "must hold one JSON value and nothing after it"),
            ("unsafe entry", json.dumps({**good, "platforms": {h.PLATFORM: {"entry": "../x"}}}),
             "platforms.%s.entry: must not have an empty, . or .. segment" % h.PLATFORM),
            ("wrong platform key", wrong_key,
             ":%d:20: platforms.Linux-amd64: must be one of windows-amd64, linux-amd64"
             % line_of(wrong_key, "Linux-amd64")),
            ("bad version", bad_version,
             ":%d:19: skillVersion: must be a semantic version" % line_of(bad_version, '"1.0"')),
            ("repeated key by case", repeated,
             ':%d:3: SKILLID: is given twice, as "skillId" on line %d and "SKILLID" on line %d '
             "(field names match without regard to letter case): JSON readers differ on which "
             "one counts (the launcher takes the last); keep one"
             % (line_of(repeated, "SKILLID"), line_of(repeated, '"skillId"'),
                line_of(repeated, "SKILLID"))),
            ("repeated key", twice,
             ": platforms.%s.entry: is given twice on line %d: JSON readers differ on which one "
             "counts (the launcher takes the last); keep one"
             % (h.PLATFORM, line_of(twice, '"bin/x"'))),
            ("bidirectional control in the host", rlo,
             ':%d:20: installDocUrl: must not hold bidirectional controls or other invisible '
             'format characters (Unicode category Cf, such as U+202E), written or %%-escaped: '
             'they show people another address than the one used '
             '(found "https://dl.corvane.dev\\u202e/doc.md")' % line_of(rlo, "\u202e")),
            ("escaped format character", escaped,
             ":%d:30: skillArchiveUrlTemplate: must not hold bidirectional controls"
             % line_of(escaped, "%E2")),
            ("UTF-8 with a byte-order mark", "\ufeff" + indented,
             ":1:1: the configuration text: starts with a UTF-8 byte-order mark, which the "
             "launcher refuses: " + save_as),
            ("UTF-16", ("\ufeff" + indented).encode("utf-16-le"),
             ":1:1: the configuration text: is saved as UTF-16 (little-endian, as Windows "
             "PowerShell's > and Out-File write it), and the launcher reads UTF-8 only: " + save_as),
        ]
        for name, text, expected in cases:
            with self.subTest(name):
                with open(self.config, "wb") as f:
                    f.write(text if isinstance(text, bytes) else text.encode())
                for args in (["config", "check", self.config], ["lint", self.skill, "--config",
                                                               self.config]):
                    code, out, err = kit(*args)
                    self.assertEqual((code, err), (1, ""), (args, out))
                    self.assertIn(expected, out)
                    self.assertEqual(chinese_lines(out), [])
        # Every problem at once: the unknown key does not hide the missing one.
        with open(self.config, "w") as f:
            json.dump({**{k: v for k, v in good.items() if k != "installDocUrl"}, "bogus": 1}, f)
        _, out, _ = kit("config", "check", self.config)
        self.assertIn("2 problems", out)
        self.assertIn("installDocUrl: missing", out)

    def test_lint_without_a_runtime_directory_checks_the_package_alone(self):
        code, out, err = self.lint()
        self.assertEqual((code, err), (0, ""))
        # The publishing to-do list (the example host's URLs) follows.
        self.assertTrue(out.startswith("runtime: not checked (give --runtime-dir DIR to check a "
                                       "prepared runtime directory)\nready: the Skill package is "
                                       "as the launcher wants it\nleft to do before publishing:\n"),
                        out)
        # Runtime content inside the Skill is warned about, and does not fail.
        os.makedirs(os.path.join(self.skill, ".skill-runtime", "corvane"))
        h.make_runtime(os.path.join(self.skill, "tools", "rt"))
        code, out, _ = self.lint("--json")
        self.assertEqual(code, 0)
        report = json.loads(out)
        self.assertEqual(report["runtimeChecked"], False)
        self.assertEqual([w["where"] for w in report["warnings"]],
                         [h.native(os.path.join(self.skill, ".skill-runtime")),
                          h.native(os.path.join(self.skill, "tools", "rt", "runtime-package.json"))])

    def test_listed_names_that_differ_only_in_case_or_normalization(self):
        entry = h.ENTRY[h.PLATFORM]
        nfd = "cafe\u0301.txt"  # the name macOS keeps for "café.txt"
        h.make_runtime(self.rt, {entry: (b"#!/bin/sh\n", True), "data/" + nfd: (b"x", False),
                                 "data/Notes.txt": (b"y", False)})
        listed = [(entry, 10, True), ("data/caf\u00e9.txt", 1, False), ("data/notes.txt", 1, False)]
        h.write(os.path.join(self.rt, "runtime-package.json"), h.manifest(listed))
        code, out, _ = self.lint("--runtime-dir", self.rt, "--json")
        warned = [w["where"] for w in json.loads(out)["warnings"]]
        self.assertEqual(sorted(warned), sorted(h.native(os.path.join(self.rt, "data", n))
                                                for n in (nfd, "Notes.txt")))

    def test_every_command_word_answers_help(self):
        code, out, _ = kit("--help")
        self.assertEqual(code, 0)
        names = re.findall(r"^  ([a-z-]+(?: [a-z-]+)?)  ", out.split("commands:\n")[1], re.M)
        words = {n.split(" ")[0] for n in names} | set(names)
        self.assertIn("config", words)
        for word in sorted(words):
            with self.subTest(word):
                code, out, err = kit(*word.split(" "), "--help")
                self.assertEqual((code, err), (0, ""))
                self.assertTrue(out.startswith("usage: skill-launcher-kit " + word), out)


@unittest.skipUnless(KIT and h.LAUNCHER, "SL_KIT or SL_LAUNCHER is not set; run through ctest")
class BadLauncherInputTest(unittest.TestCase):
    def setUp(self):
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix="sl-badinput-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.config = os.path.join(self.tmp, "config.json")
        with open(self.config, "w") as f:
            json.dump(h.shipped_config(), f)
        with open(h.LAUNCHER, "rb") as f:
            self.launcher = f.read()

    def path(self, name):
        return os.path.join(self.tmp, name)

    def test_launchers_cut_short_are_refused_and_nothing_is_written(self):
        for percent in (30, 47, 67, 99):
            with self.subTest(percent=percent):
                cut = self.path("cut-%d" % percent)
                size = len(self.launcher) * percent // 100
                with open(cut, "wb") as f:
                    f.write(self.launcher[:size])
                out = self.path("out-%d" % percent)
                code, stdout, err = kit("stamp", "--config", h.native(self.config), h.native(cut),
                                        h.native(out))
                self.assertEqual((code, stdout), (2, ""), err)
                self.assertRegex(err, r": a truncated (ELF|PE|Mach-O) file: its [a-z ]+ need %d "
                                      r"bytes, the file has %d " % (len(self.launcher), size)
                                 if percent > 50 else r": a truncated ")
                self.assertFalse(os.path.exists(out))
                code, stdout, err = kit("inspect", h.native(cut))
                self.assertEqual((code, stdout), (2, ""))
                self.assertIn("a truncated ", err)

    def test_not_a_launcher(self):
        code, out, err = kit("inspect", h.native(KIT))
        self.assertEqual((code, out), (2, ""))
        self.assertIn("no configuration region: not a skill-launcher executable", err)

    @unittest.skipIf(h.WINDOWS, "links and process substitution need a POSIX shell")
    def test_inputs_through_links_and_pipes(self):
        # The author's inputs are read as any tool reads them: links followed, pipes read to
        # their end; where a regular file is needed, a pipe is refused with the reason.
        # The shell starts the kit itself: under qemu, through the emulator.
        RUN_KIT = " ".join(h.EMULATOR + [KIT])
        link = self.path("launcher-link")
        os.symlink(h.LAUNCHER, link)
        config_link = self.path("config-link.json")
        os.symlink(self.config, config_link)
        skill = self.path("skill")
        h.write(os.path.join(skill, "SKILL.md"), h.SKILL_MD)
        placeholders = self.path("placeholders")
        os.makedirs(placeholders)
        os.symlink(h.LAUNCHER, os.path.join(placeholders, "skill-launcher-" + h.PLATFORM))
        empty = self.path("empty")
        os.makedirs(empty)
        os.symlink(empty, self.path("empty-link"))
        rt = self.path("rt")
        h.make_runtime(rt, write_manifest=False)

        def executable(name):
            return lambda: self.assertEqual(os.stat(self.path(name)).st_mode & 0o777, 0o755)

        def made_in_empty():
            self.assertIn("skill-config.json", os.listdir(empty))

        identity = "--config <(cat %s) --platform %s" % (self.config, h.PLATFORM)
        cases = [
            (["stamp", "--config", config_link, link, self.path("stamped")], None, 0, None),
            (["inspect", link], None, 0, None),
            # The shipped configuration's example host is listed as a
            # placeholder (exit 1): the file was read.
            (["config", "check", config_link], None, 1, None),
            (["lint", skill, "--launcher", link], None, 0, None),
            (None, "%s stamp --config <(cat %s) %s %s" % (RUN_KIT, self.config, link,
                                                           self.path("stamped2")), 0, None),
            (None, "%s config check <(cat %s)" % (RUN_KIT, self.config), 1, None),
            (None, "%s lint %s --config <(cat %s)" % (RUN_KIT, skill, self.config), 0, None),
            (None, "%s inspect <(cat %s)" % (RUN_KIT, h.LAUNCHER), 0, None),
            (None, "%s manifest %s %s -o -" % (RUN_KIT, rt, identity), 0, None),
            (None, "%s manifest %s --launcher <(cat %s) -o -" % (RUN_KIT, rt, self.path("stamped")),
             0, None),
            (None, "%s pack %s %s -o %s" % (RUN_KIT, rt, identity, self.path("rt.zip")), 0, None),
            (None, "%s launchers --config <(cat %s) --from %s --platform %s -o %s"
             % (RUN_KIT, self.config, placeholders, h.PLATFORM, self.tmp), 0,
             executable("skill-launcher-" + h.PLATFORM)),
            # A launcher read from a pipe is stamped as a launcher: executable.
            (None, "%s stamp --config %s <(cat %s) %s" % (RUN_KIT, self.config, h.LAUNCHER,
                                                          self.path("stamped3")), 0,
             executable("stamped3")),
            # A link to an empty directory is an empty directory.
            (["init", "demo", self.path("empty-link")], None, 0, made_in_empty),
        ]
        for args, shell, expected, check in cases:
            with self.subTest(args or shell):
                code, out, err = kit(*(args or []), shell=shell)
                self.assertEqual((code, err), (expected, ""), out)
                if check:
                    check()
        # Stamped in place, a pipe could not be replaced: refused before anything is read.
        code, out, err = kit(shell="%s stamp --config %s --in-place <(cat %s)"
                             % (RUN_KIT, self.config, h.LAUNCHER))
        self.assertEqual((code, out), (2, ""))
        self.assertRegex(err, r"^skill-launcher-kit stamp: /dev/fd/\d+ must be a regular file to be "
                              r"stamped in place \(it is a pipe or another special file\); give an "
                              r"output file instead\n$")

    def test_an_output_name_as_long_as_the_file_system_allows(self):
        out = self.path("x" * 255)
        code, stdout, err = kit("stamp", "--config", h.native(self.config), h.native(h.LAUNCHER),
                                h.native(out))
        self.assertEqual((code, err), (0, ""), stdout)
        self.assertEqual(os.listdir(self.tmp).count("x" * 255), 1)
        self.assertEqual(sorted(os.listdir(self.tmp)), sorted(["config.json", "x" * 255]))

    @unittest.skipIf(h.WINDOWS, "directory links need privileges on Windows")
    def test_archive_through_a_link_into_the_tree_is_refused(self):
        # pack-skill once wrote such an archive into the Skill (exit 0), and
        # packed it into the next Skill archive.
        rt = self.path("rt")
        h.make_runtime(rt)
        skill = self.path("skill")
        h.write(os.path.join(skill, "SKILL.md"), h.SKILL_MD)
        cases = [
            (rt, ["pack", rt, "--launcher", h.native(h.LAUNCHER)], "runtime.zip"),
            (skill, ["pack-skill", skill], "skill.zip"),
        ]
        for tree, args, name in cases:
            with self.subTest(args[0]):
                link = self.path("into-" + args[0])
                os.symlink(tree, link)
                code, out, err = kit(*args, "-o", os.path.join(link, name))
                self.assertEqual((code, out), (2, ""), err)
                self.assertIn("would lie inside", err)
                self.assertFalse(os.path.exists(os.path.join(tree, name)))

if __name__ == "__main__":
    unittest.main()
