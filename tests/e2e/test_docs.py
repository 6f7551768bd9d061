"""The author's commands in docs/authoring.md run as written, and every
PowerShell block of README.md and docs/authoring.md says what the shell
block before it says (no PowerShell is to be had on this host: the blocks
are compared command by command instead of run)."""

import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

import harness as h

KIT = os.environ.get("SL_KIT", "")
HOST = "downloads.mytool.dev"
PLATFORMS = ["linux-amd64", "linux-arm64", "windows-amd64", "darwin-amd64", "darwin-arm64"]


def read(name):
    with open(os.path.join(h.SOURCE_DIR, name), encoding="utf-8") as f:
        return f.read()


def section(text, heading):
    """The text below a heading, up to the next heading (a line in a fenced
    block is no heading)."""
    lines = text.split("\n" + heading + "\n", 1)[1].split("\n")
    fenced = False
    for i, line in enumerate(lines):
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced and re.match(r"#{1,6} ", line):
            return "\n".join(lines[:i])
    return "\n".join(lines)


def blocks(text):
    """Every fenced block as (language, body), in order."""
    return re.findall(r"```(\w*)\n(.*?)```", text, re.S)


# ---- the PowerShell blocks mirror the shell blocks ------------------------

KIT_NAME = re.compile(r"^(?:.*[/\\])?skill-launcher-kit(?:-[a-z0-9-]+)?(?:\.exe)?$|^\$kit$")


def commands(body, continuation):
    """The block's commands: lines joined at their continuation mark,
    comments and blank lines left out."""
    out, pending = [], ""
    for line in body.splitlines():
        if line.strip().startswith("#") and not pending:
            continue
        if line.rstrip().endswith(continuation):
            pending += line.rstrip()[:-1] + " "
            continue
        line = (pending + line).strip()
        pending = ""
        if line:
            out.append(line)
    return out


def canonical_path(word):
    return word.replace("\\", "/")


def sh_meaning(line):
    if line == "(cd dist && sha256sum -c SHA256SUMS)":
        return ("check sums", "dist")
    words = shlex.split(line)
    if words[0] == "sed":
        script, path = words[2], words[3]
        _, old, new, _ = script.split("/")
        return ("replace", old, new, canonical_path(path))
    if KIT_NAME.match(words[0]):
        return ("kit",) + tuple(canonical_path(w) for w in words[1:])
    return ("other", line)


def powershell_meaning(line):
    m = re.match(r"Get-Content (\S+)\\SHA256SUMS \| ForEach-Object .*Get-FileHash", line)
    if m:
        return ("check sums", canonical_path(m.group(1)))
    m = re.match(r"\(Get-Content (\S+)\) -replace '(.*)', '(.*)' \| Set-Content -Encoding utf8NoBOM (\S+)$", line)
    if m:
        if m.group(1) != m.group(4):
            return ("other", line)
        return ("replace", m.group(2), m.group(3), canonical_path(m.group(1)))
    words = shlex.split(line.replace("\\", "/"), posix=True)
    if words and words[0] == "&":
        words = words[1:]
    if words and KIT_NAME.match(words[0]):
        return ("kit",) + tuple(words[1:])
    return ("other", line)


class PowerShellMirrorTest(unittest.TestCase):
    def pairs(self, text):
        """Each shell block with the PowerShell block that follows it (None
        when another shell block or the end comes first)."""
        found, shell = [], None
        for language, body in blocks(text):
            if language == "sh":
                if shell is not None:
                    found.append((shell, None))
                shell = body
            elif language == "powershell":
                self.assertIsNotNone(shell, "a PowerShell block without a shell block before it:\n" + body)
                found.append((shell, body))
                shell = None
        if shell is not None:
            found.append((shell, None))
        return found

    def check(self, text, where):
        pairs = self.pairs(text)
        self.assertTrue(pairs, where)
        for shell, powershell in pairs:
            self.assertIsNotNone(powershell, "%s: a shell block without PowerShell beside it:\n%s" % (where, shell))
            sh = [sh_meaning(c) for c in commands(shell, "\\")]
            ps = [powershell_meaning(c) for c in commands(powershell, "`")]
            self.assertEqual(ps, sh, where)
            self.assertNotIn("other", [m[0] for m in sh + ps], where)

    def test_authoring_blocks(self):
        text = read("docs/authoring.md")
        self.check(text[text.index("\n## Publishing a version\n"):], "docs/authoring.md")

    def test_readme_author_block(self):
        self.check(section(read("README.md"), "## Your own Skill"), "README.md, Your own Skill")

    def test_a_difference_is_caught(self):
        # The comparison itself: one word changed in the PowerShell block.
        with self.assertRaises(AssertionError):
            self.check("```sh\nskill-launcher-kit lint a/b --strict\n```\n```powershell\n"
                       "skill-launcher-kit lint a\\b\n```\n", "sample")


# ---- docs/authoring.md's shell blocks, run ---------------------------------

@unittest.skipUnless(KIT and h.LAUNCHER, "SL_KIT and SL_LAUNCHER are not set; run through ctest")
@unittest.skipIf(h.WINDOWS or h.EMULATOR, "the shell blocks run natively")
class AuthoringBlocksTest(unittest.TestCase):
    """Publishing, bumping a version and the CI check, as the blocks say,
    from the layout `init mytool mytool` makes. This host's platform is the
    one configured: the kit finds its placeholder launcher beside itself."""

    def setUp(self):
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix="sl-docs-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.bin = os.path.join(self.tmp, "bin")
        os.makedirs(self.bin)
        shutil.copy(KIT, os.path.join(self.bin, "skill-launcher-kit"))
        # `launchers` makes all five without --platform: with a release set's
        # placeholders the Skill is for all five, else for this host alone.
        release_set = os.environ.get("SL_RELEASE_SET", "")
        self.platforms = PLATFORMS if release_set else [h.PLATFORM]
        for key in self.platforms:
            name = "skill-launcher-" + key + (".exe" if key.startswith("windows") else "")
            shutil.copy(os.path.join(release_set, name) if release_set else h.LAUNCHER,
                        os.path.join(self.bin, name))
        self.env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])
        self.run_sh('skill-launcher-kit init mytool mytool')
        config_path = os.path.join(self.tmp, "mytool", "skill-config.json")
        with open(config_path) as f:
            config = json.load(f)
        config["platforms"] = {k: v for k, v in config["platforms"].items() if k in self.platforms}
        text = json.dumps(config, indent=2).replace("downloads.example.com", HOST)
        h.write(config_path, text + "\n")
        md = os.path.join(self.tmp, "mytool", "skill", "SKILL.md")
        with open(md) as f:
            h.write(md, re.sub(r"\(skill-launcher-kit init placeholder[^)]*\)", "Counts words.", f.read()))
        for key in self.platforms:
            h.write(os.path.join(self.tmp, "mytool", "runtime", key, config["platforms"][key]["entry"]),
                    "#!/bin/sh\necho counted\n", 0o755)
        for key in PLATFORMS:
            if key not in self.platforms:
                shutil.rmtree(os.path.join(self.tmp, "mytool", "runtime", key))
        self.run_sh("skill-launcher-kit launchers --config mytool/skill-config.json --skill mytool/skill " +
                    " ".join("--platform " + key for key in self.platforms))

    def run_sh(self, script):
        p = subprocess.run(["bash", "-e", "-c", script], cwd=self.tmp, env=self.env, capture_output=True)
        self.assertEqual(p.returncode, 0, script + "\n" + p.stdout.decode() + p.stderr.decode())
        return p.stdout.decode()

    def sh_blocks(self, heading):
        text = read("docs/authoring.md")
        found = [body for language, body in blocks(section(text, heading)) if language == "sh"]
        self.assertTrue(found, heading)
        return found

    def check_upload(self, name, version):
        upload = os.path.join(self.tmp, name)
        with open(os.path.join(upload, "SHA256SUMS")) as f:
            sums = [line.split("  ") for line in f.read().splitlines()]
        self.assertEqual(sorted(n for _, n in sums),
                         sorted(["mytool-%s.zip" % version] + ["runtime-%s.zip" % k for k in self.platforms]))
        for digest, n in sums:
            with open(os.path.join(upload, n), "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest)
        with open(os.path.join(upload, "uploads.txt")) as f:
            self.assertIn("mytool-%s.zip https://%s/skills/mytool/%s/mytool-%s.zip\n"
                          % (version, HOST, version, version), f.read())

    def test_publish_and_check_as_written(self):
        for body in self.sh_blocks("## Publishing a version"):
            self.run_sh(body)
        self.check_upload("upload", "0.1.0")
        out = "".join(self.run_sh(body) for body in self.sh_blocks("### Checking in CI"))
        self.assertEqual(out, "ready: the Skill package is as the launcher wants it\n")

    def test_bump_as_written(self):
        if len(self.platforms) != len(PLATFORMS):
            self.skipTest("the block writes the launchers of all five platforms: needs a release "
                          "set's placeholders (SL_RELEASE_SET=DIR)")
        for body in self.sh_blocks("### Bumping a version"):
            self.run_sh(body)
        self.check_upload("upload-0.2.0", "0.2.0")


if __name__ == "__main__":
    unittest.main()
