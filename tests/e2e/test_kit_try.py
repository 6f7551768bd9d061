"""skill-launcher-kit try: the agent's loop on real archives, natively and
under Wine. A table of hostile runtime archives, each refused naming its
member and rule with nothing written outside try's own directory and
nothing of try left; the author's inputs (links, pipes, directories, the
Skill archive, a workspace of their own); the runtime of another platform
named as such; hosts reserved for examples; command lines the author can
paste; interrupts."""

import json
import os
import re
import shlex
import signal
import struct
import subprocess
import tempfile
import unittest
import zipfile
import zlib

import harness as h

KIT = os.environ.get("SL_KIT", "")
ENTRY = h.ENTRY[h.PLATFORM]
# Not a host reserved for examples: try refuses those unless told otherwise.
HOST = "dl.corvane.dev"


def config(host=HOST):
    c = h.shipped_config()
    for key in ("installDocUrl", "runtimeArchiveUrlTemplate", "skillArchiveUrlTemplate"):
        c[key] = c[key].replace(h.HOST, host)
    return c


def deflated(data):
    z = zlib.compressobj(9, zlib.DEFLATED, -15)
    return z.compress(data) + z.flush()


def local_header(name, payload, *, crc, size, method=0, flags=0):
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0x21, crc, len(payload),
                       size, len(name), 0) + name + payload


def make_zip(members, *, comment=b""):
    """A ZIP archive written field by field, so that each field can lie.
    A member is a dict: name (bytes), data (bytes), and optionally mode (the
    Unix st_mode), method (8: deflated), raw (the stored bytes as they are),
    crc, size (the uncompressed size recorded), flags, local_name (the local
    header's name) and inside_previous (no local header of its own: the
    previous member's stored bytes begin with it, so two entries share
    those bytes)."""
    out = bytearray()
    central = bytearray()
    offsets = []
    for m in members:
        name, data = m["name"], m.get("data", b"")
        method = m.get("method", 0)
        payload = m.get("raw", deflated(data) if method == 8 else data)
        crc = m.get("crc", zlib.crc32(data))
        size = m.get("size", len(data))
        flags = m.get("flags", 0x800)
        if m.get("inside_previous"):
            # The previous member's stored bytes hold this one's local header.
            offset = offsets[-1] + 30 + len(members[len(offsets) - 1]["name"])
        else:
            offset = len(out)
            out += local_header(m.get("local_name", name), payload, crc=crc, size=size, method=method,
                                flags=flags)
        offsets.append(offset)
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 20, 20, flags, method, 0,
                               0x21, crc, len(payload), size, len(name), 0, 0, 0, 0,
                               m.get("mode", 0o100644) << 16, offset) + name
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members), len(central),
                       start, len(comment)) + comment
    return bytes(out), offsets


def host_path(path):
    """A path a Windows program under Wine printed, on this host: Z: is the
    host's root, C: the Wine prefix's drive_c."""
    if not h.WINDOWS:
        return path
    drive, rest = path[:2].upper(), path[2:].replace("\\", "/")
    if drive == "Z:":
        return rest
    prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
    return os.path.join(prefix, "drive_" + drive[0].lower()) + rest


def tree(root):
    """Every path below root (links not followed), for before/after checks."""
    out = set()
    for d, dirs, files in os.walk(root):
        for n in dirs + files:
            out.add(os.path.relpath(os.path.join(d, n), root))
    return out


@unittest.skipUnless(KIT and h.LAUNCHER, "SL_KIT and SL_LAUNCHER are not set; run through ctest")
@unittest.skipIf(h.EMULATOR and not h.WINDOWS,
                 "try starts the launcher, and a program qemu-user runs can't start another "
                 "program of the emulated machine")
class TryTest(unittest.TestCase):
    def setUp(self):
        if h.WINDOWS and not h.TEST_CHILD:
            self.skipTest("SL_TEST_CHILD is not set; run through ctest")
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix="sl-try-"))
        self.addCleanup(subprocess.run, ["rm", "-rf", self.tmp])
        self.addCleanup(subprocess.run, ["chmod", "-R", "u+rwx", self.tmp])
        # try's own temporary directory goes here, to be found empty after
        # every run. (Wine takes the Windows one from its registry, and its
        # TMPDIR for its own files: there the directory try names is checked.)
        self.tmpdir = os.path.join(self.tmp, "tmpdir")
        os.makedirs(self.tmpdir)
        self.env = dict(os.environ)
        if not h.WINDOWS:
            self.env["TMPDIR"] = self.tmpdir
        self.config = os.path.join(self.tmp, "config.json")
        h.write(self.config, json.dumps(config()))
        self.skill = os.path.join(self.tmp, "skill")
        h.write(os.path.join(self.skill, "SKILL.md"), h.SKILL_MD)
        exe = ".exe" if h.WINDOWS else ""
        self.launcher = os.path.join(self.skill, "launcher", h.PLATFORM, "skill-launcher" + exe)
        os.makedirs(os.path.dirname(self.launcher))
        self.ok(self.kit("stamp", "--config", h.native(self.config), h.native(h.LAUNCHER),
                         h.native(self.launcher)))
        self.runtime = os.path.join(self.tmp, "rt")
        if h.WINDOWS:
            with open(h.TEST_CHILD, "rb") as f:
                h.write(os.path.join(self.runtime, ENTRY), f.read(), 0o755)
        else:
            h.write(os.path.join(self.runtime, ENTRY),
                    '#!/bin/sh\necho "business $*"\npwd\n[ -f "$1" ] && cat "$1"\nexit 0\n', 0o755)
        self.zip = os.path.join(self.tmp, "runtime.zip")
        self.ok(self.pack(self.runtime, self.zip))

    # ---- running the kit ----------------------------------------------------

    def kit(self, *args, env=None, cwd=None):
        p = subprocess.run(h.EMULATOR + [KIT, *args], capture_output=True, env=env, cwd=cwd,
                           stdin=subprocess.DEVNULL, timeout=300)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")

    def ok(self, result):
        code, out, err = result
        self.assertEqual(code, 0, out + err)

    def pack(self, runtime, output, platform=h.PLATFORM):
        return self.kit("pack", h.native(runtime), "-o", h.native(output), "--config",
                        h.native(self.config), "--platform", platform)

    def try_(self, *args, cwd=None):
        return self.kit("try", *args, env=self.env, cwd=cwd)

    def assertNothingLeft(self, err=""):
        """No temporary directory of try's is left: the one its narration
        names, and none at all in the test's TMPDIR."""
        self.assertEqual(os.listdir(self.tmpdir), [], "try left its temporary directory")
        for named in re.findall(r"^try: temporary directory (.*) \(removed at the end\)$", err, re.M):
            self.assertFalse(os.path.exists(host_path(named)), named)

    def write_zip(self, name, data):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def good_members(self):
        """The members of the runtime ZIP pack made, as make_zip takes them."""
        with zipfile.ZipFile(self.zip) as z:
            return [{"name": i.filename.encode(), "data": z.read(i), "mode": i.external_attr >> 16}
                    for i in z.infolist()]

    # ---- hostile archives ---------------------------------------------------

    def hostile_cases(self):
        """(what, members, the member as the message names it, the rule's
        words), or an archive's bytes in place of the members (and no member)
        for damage to the archive itself."""
        x = {"data": b"x"}
        long_name = b"n" * 256
        # Member b's local header and bytes stand inside member a's stored
        # bytes: two entries, one stretch of the archive.
        inner = local_header(b"b", b"payload", crc=zlib.crc32(b"payload"), size=7, flags=0x800)
        outer_data = inner + b"tail"
        escaped = b"../../../../ESCAPED"
        cases = [
            ("dot-dot", [dict(x, name=b"../evil.txt")], "'../evil.txt'", "'..' segment"),
            ("dot-dot inside", [dict(x, name=b"bin/../../evil.txt")], "'bin/../../evil.txt'", "'..' segment"),
            ("absolute", [dict(x, name=b"/tmp/evil.txt")], "'/tmp/evil.txt'", "absolute path"),
            ("drive", [dict(x, name=b"C:/evil.txt")], "'C:/evil.txt'", "absolute path"),
            ("backslash", [dict(x, name=b"bin\\..\\..\\evil.txt")], "'bin\\..\\..\\evil.txt'", "backslash"),
            ("NUL", [dict(x, name=b"bin/a\0b")], '"bin/a\\x00b"', "control or reserved characters"),
            ("newline", [dict(x, name=b"bin/a\nb")], '"bin/a\\nb"', "control or reserved characters"),
            ("escape", [dict(x, name=b"bin/\x1b[2Jx")], '"bin/\\x1b[2Jx"', "control or reserved characters"),
            ("link", [dict(name=b"bin/link", data=b"/etc/passwd", mode=0o120777)], "'bin/link'", "symbolic link"),
            ("fifo", [dict(x, name=b"bin/fifo", mode=0o010644)], "'bin/fifo'", "special file"),
            ("device", [dict(x, name=b"bin/dev", mode=0o020644)], "'bin/dev'", "special file"),
            ("device name", [dict(x, name=b"bin/con.txt")], "'bin/con.txt'", "device name"),
            ("twice", [dict(x, name=b"a.txt"), dict(x, name=b"a.txt")], "'a.txt'", "comes twice"),
            ("case twins", [dict(x, name=b"README.md"), dict(x, name=b"readme.md")], "'readme.md'",
             "differ only in letter case or Unicode normalization"),
            ("NFD twin", [dict(x, name="caf\u00e9.txt".encode()), dict(x, name="cafe\u0301.txt".encode())],
             "'cafe\u0301.txt'", "differ only in letter case or Unicode normalization"),
            ("directory twins", [dict(x, name=b"Docs/a"), dict(x, name=b"docs/b")], "'docs/b'",
             "'docs' and 'Docs'"),
            ("file then directory", [dict(x, name=b"docs/a"), dict(x, name=b"docs/a/b")], "'docs/a/b'",
             "needs 'docs/a' to be a directory, and member 'docs/a' is a file"),
            ("directory then file", [dict(x, name=b"docs/a/b"), dict(x, name=b"docs/a")], "'docs/a'",
             "a file where member 'docs/a/b' needs a directory"),
            ("name too long", [dict(x, name=b"bin/" + long_name)], "'bin/" + "n" * 56 + "..." + "n" * 60 + "' (260 bytes)", "longer than the 255"),
            ("local name", [dict(x, name=b"notes.txt", local_name=escaped)], "'notes.txt'",
             "its local header names it '../../../../ESCAPED'"),
            ("shared bytes", [dict(name=b"a", data=outer_data),
                              {"name": b"b", "data": b"payload", "inside_previous": True}], "'b'",
             "its bytes overlap those of member 'a'"),
            ("crc lie", [dict(x, name=b"c.txt", crc=1234)], "'c.txt'", "damaged"),
            ("size lie", [dict(name=b"s.txt", data=b"12345", size=50)], "'s.txt'", "damaged"),
            ("bad deflate", [dict(name=b"d.txt", data=b"x", method=8, raw=b"\xff\xff\xff\xff")], "'d.txt'",
             "damaged"),
            ("encrypted", [dict(x, name=b"e.txt", flags=0x801)], "'e.txt'", "encrypted"),
            ("method", [dict(x, name=b"m.txt", method=12)], "'m.txt'", "compression method 12"),
        ]
        good, _ = make_zip(self.good_members())
        end = good.rfind(b"PK\5\6")
        # A ZIP64 locator that points past the archive, and an archive cut short.
        zip64 = good[:end] + struct.pack("<IIQI", 0x07064B50, 0, len(good) * 4, 1) + good[end:]
        cases += [
            ("zip64 lie", zip64, None, "damaged ZIP64 end record"),
            ("cut short", good[:end - 10], None, "not a ZIP archive"),
        ]
        return cases

    def test_hostile_archives_are_refused_naming_the_member_and_rule(self):
        for what, members, member, rule in self.hostile_cases():
            with self.subTest(what):
                if isinstance(members, bytes):
                    data = members
                else:
                    data, _ = make_zip(self.good_members() + members)
                bad = self.write_zip("bad.zip", data)
                before = tree(self.tmp)
                code, out, err = self.try_(h.native(self.skill), "--runtime", h.native(bad))
                self.assertEqual((code, out), (1, ""), err)
                self.assertIn("try: temporary directory ", err)
                prefix = "try: step 2 (unpack) failed: %s: " % h.native(bad)
                self.assertIn(prefix, err)
                failure = err[err.index(prefix) + len(prefix):]
                self.assertIn(rule, failure)
                if member is not None:
                    self.assertTrue(failure.startswith("member %s" % member), failure)
                    self.assertTrue(failure.endswith(("; nothing was unpacked\n",
                                                      "; what was unpacked is removed again\n")),
                                    failure)
                # Nothing outside try's own directory, and that is gone.
                self.assertEqual(tree(self.tmp), before)
                self.assertNothingLeft(err)
                self.assertFalse(os.path.exists("/tmp/evil.txt"))

    def test_the_total_size_is_capped_and_the_cap_can_be_raised(self):
        big = os.path.join(self.runtime, "data", "zeros.bin")
        h.write(big, b"\0" * (3 << 20))
        self.ok(self.pack(self.runtime, self.zip))
        code, out, err = self.try_(h.native(self.skill), "--runtime", h.native(self.zip),
                                   "--max-unpacked-size", "2MiB")
        self.assertEqual((code, out), (1, ""), err)
        self.assertIn("the members hold more than the 2 MiB (2,097,152 bytes) an archive is unpacked to "
                      "(passed at member 'data/zeros.bin', 3 MiB (3,145,728 bytes)); give try "
                      "--max-unpacked-size with more than that", err)
        self.assertNothingLeft(err)
        code, out, err = self.try_(h.native(self.skill), "--runtime", h.native(self.zip),
                                   "--max-unpacked-size", "4MiB")
        self.assertEqual(code, 0, err)
        self.assertNothingLeft(err)
        code, out, err = self.try_(h.native(self.skill), "--runtime", h.native(self.zip),
                                   "--max-unpacked-size", "lots")
        self.assertEqual(code, 2)
        self.assertIn("--max-unpacked-size: 'lots' is no size", err)

    @unittest.skipIf(h.WINDOWS, "Wine's own calls take whole Unix paths, bounded at 4,096 bytes")
    def test_a_member_thousands_of_levels_deep_is_unpacked(self):
        # Longer than a whole path may be (6,002 bytes): written through the
        # directories, each made once.
        deep = b"d/" * 3000 + b"f"
        data, _ = make_zip(self.good_members() + [{"name": deep, "data": b"deep"}])
        code, out, err = self.try_(self.skill, "--runtime", self.write_zip("deep.zip", data))
        self.assertIn("try:    3 files, 1 with execute bits, ", err)
        self.assertNotIn("step 2 (unpack) failed", err)
        self.assertNothingLeft(err)

    # ---- the author's inputs ------------------------------------------------

    def test_the_author_inputs_that_can_not_be_used_are_refused_at_once(self):
        cases = [
            (["--runtime", h.native(self.runtime)], "--runtime %s is a directory; give the runtime ZIP"
             % h.native(self.runtime)),
            (["--runtime", h.native(self.tmp + "/none.zip")], "--runtime %s: " % h.native(self.tmp + "/none.zip")),
            (["--runtime", h.native(self.zip), "--skill-archive", h.native(self.skill)],
             "--skill-archive %s is a directory; give the Skill archive" % h.native(self.skill)),
            (["--runtime", h.native(self.zip), "--workspace", h.native(self.zip)],
             "--workspace %s is not a directory" % h.native(self.zip)),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                skill = [] if "--skill-archive" in args else [h.native(self.skill)]
                code, out, err = self.try_(*skill, *args)
                self.assertEqual((code, out), (2, ""), err)
                self.assertIn("skill-launcher-kit try: " + message, err)
                self.assertNothingLeft(err)

    def test_the_skill_archive_is_installed_as_an_agent_installs_it(self):
        skill_zip = os.path.join(self.tmp, "skill.zip")
        self.ok(self.kit("pack-skill", h.native(self.skill), "-o", h.native(skill_zip)))
        code, out, err = self.try_("--skill-archive", h.native(skill_zip), "--runtime",
                                   h.native(self.zip), "--", *(["cwd"] if h.WINDOWS else ["x"]))
        self.assertEqual(code, 0, err)
        self.assertIn("try: 0. unpack %s into " % h.native(skill_zip), err)
        self.assertRegex(err, r"try:    2 files, 1 with execute bits, ")
        self.assertIn("launcher%sskill-launcher" % ("\\" + h.PLATFORM + "\\" if h.WINDOWS else "/" + h.PLATFORM + "/"), err)
        self.assertIn("try:    the launcher answered ready (exit 0)", err)
        self.assertNothingLeft(err)
        # SKILL_ROOT and --skill-archive are one or the other.
        code, out, err = self.try_(h.native(self.skill), "--skill-archive", h.native(skill_zip),
                                   "--runtime", h.native(self.zip))
        self.assertEqual(code, 2)
        self.assertIn("either as SKILL_ROOT or as --skill-archive", err)

    @unittest.skipIf(h.WINDOWS, "links and pipes of a POSIX shell")
    def test_the_runtime_through_a_link_or_a_pipe(self):
        link = os.path.join(self.tmp, "link.zip")
        os.symlink(self.zip, link)
        code, out, err = self.try_(self.skill, "--runtime", link)
        self.assertEqual(code, 0, err)
        self.assertNothingLeft(err)
        # What bash's <(cat runtime.zip) gives: /dev/fd/N, a pipe.
        r, w = os.pipe()
        writer = subprocess.Popen(["cat", self.zip], stdout=w)
        os.close(w)
        p = subprocess.run([KIT, "try", self.skill, "--runtime", "/dev/fd/%d" % r], capture_output=True,
                           env=self.env, pass_fds=(r,), stdin=subprocess.DEVNULL)
        os.close(r)
        writer.wait()
        err = p.stderr.decode()
        self.assertEqual(p.returncode, 0, err)
        self.assertIn("try:    reading /dev/fd/%d (not a file that can be read at any place) into " % r, err)
        self.assertNothingLeft(err)

    @unittest.skipIf(h.WINDOWS, "the business program is a shell script here")
    def test_a_workspace_of_the_authors_keeps_only_what_the_program_made(self):
        work = os.path.join(self.tmp, "work")
        h.write(os.path.join(work, "input.txt"), "the author's input\n")
        os.makedirs(os.path.join(work, ".skill-runtime"))  # an agent's cache from before
        code, out, err = self.try_(os.path.relpath(self.skill, work), "--runtime", "../runtime.zip",
                                   "--workspace", ".", "--", "input.txt", cwd=work)
        self.assertEqual(code, 0, err)
        # Relative paths of try's own are the current directory's; the
        # business arguments pass unchanged, and the program runs there.
        self.assertEqual(out, "business input.txt\n%s\nthe author's input\n" % work)
        self.assertIn("try: workspace %s (yours: try removes only what it makes in it)\n" % work, err)
        runtime_dir = os.path.join(work, ".skill-runtime", h.SKILL_ID, h.SKILL_VERSION, h.PLATFORM, "try-1")
        self.assertIn("try: 2. unpack %s into %s (a new directory below suggestedVersionRoot)\n"
                      % (self.zip, runtime_dir), err)
        self.assertEqual(sorted(tree(work)), [".skill-runtime", "input.txt"])
        self.assertNothingLeft(err)

    @unittest.skipIf(h.WINDOWS, "shlex reads a POSIX shell's words")
    def test_command_lines_are_quoted_for_the_shell(self):
        odd = os.path.join(self.tmp, "it's a skill")
        os.rename(self.skill, odd)
        launcher = os.path.join(odd, "launcher", h.PLATFORM, "skill-launcher")
        args = ["two words", "$HOME", "it's", ""]
        code, out, err = self.try_(odd, "--runtime", self.zip, "--", *args)
        self.assertEqual(code, 0, err)
        [run] = [l[len("try: 4. "):] for l in err.splitlines() if l.startswith("try: 4. ")]
        words = shlex.split(run)
        self.assertEqual(words[0], launcher)
        self.assertEqual(words[1], "run")
        self.assertEqual(words[-5:], ["--"] + args)
        [first] = [l[len("try: 1. "):] for l in err.splitlines() if l.startswith("try: 1. ")]
        self.assertEqual(shlex.split(first)[:2], [launcher, "check"])

    # ---- what the launcher says, told -------------------------------------

    def test_the_runtime_of_another_platform_is_named(self):
        other = "linux-arm64" if h.PLATFORM != "linux-arm64" else "linux-amd64"
        rt = os.path.join(self.tmp, "rt-other")
        h.write(os.path.join(rt, h.ENTRY[other]), "#!/bin/sh\n", 0o755)
        other_zip = os.path.join(self.tmp, "other.zip")
        self.ok(self.pack(rt, other_zip, platform=other))
        code, out, err = self.try_(h.native(self.skill), "--runtime", h.native(other_zip))
        self.assertEqual((code, out), (1, ""), err)
        self.assertIn("try:    missing: platform\n", err)
        self.assertIn("try: step 3 (check again) failed: %s is the runtime of %s, and the launcher %s is "
                      "built for %s, whose runtime alone it accepts: give try the %s runtime ZIP"
                      % (h.native(other_zip), other, h.native(self.launcher), h.PLATFORM, h.PLATFORM), err)
        self.assertNothingLeft(err)

    def test_hosts_reserved_for_examples_are_refused_unless_allowed(self):
        h.write(self.config, json.dumps(config(host="downloads.example.com")))
        self.ok(self.kit("stamp", "--config", h.native(self.config), h.native(h.LAUNCHER),
                         h.native(self.launcher)))
        self.ok(self.pack(self.runtime, self.zip))
        code, out, err = self.try_(h.native(self.skill), "--runtime", h.native(self.zip))
        self.assertEqual((code, out), (1, ""), err)
        self.assertIn("try:    the launcher's runtimeArchiveUrlTemplate: ", err)
        self.assertIn("try: step 1 (check) failed: an agent can download nothing from hosts reserved for "
                      "examples; put your download server's address in the configuration and stamp the "
                      "launchers again, or give --allow-example-hosts for a local test\n", err)
        self.assertNothingLeft(err)
        code, out, err = self.try_(h.native(self.skill), "--runtime", h.native(self.zip),
                                   "--allow-example-hosts")
        self.assertEqual(code, 0, err)
        self.assertIn("try: note: going on all the same (--allow-example-hosts: a local test)\n", err)
        self.assertNothingLeft(err)

    # ---- interrupts ---------------------------------------------------------

    @unittest.skipIf(h.WINDOWS, "POSIX signals")
    def test_an_interrupt_removes_what_try_made_and_ends_try_by_it(self):
        # try waits in its copy of a named pipe: the signal lands there, and
        # the rest of the archive lets the copy end and the interrupt be seen.
        with open(self.zip, "rb") as f:
            archive = f.read()
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                fifo = os.path.join(self.tmp, "fifo")
                os.mkfifo(fifo)
                p = subprocess.Popen([KIT, "try", self.skill, "--runtime", fifo], env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
                with open(fifo, "wb") as w:
                    for line in p.stderr:
                        if line.startswith(b"try:    reading "):
                            break
                    w.write(archive[:100])
                    w.flush()
                    p.send_signal(sig)
                    w.write(archive[100:])
                err = p.stderr.read().decode()
                p.wait()
                p.stdout.close()
                p.stderr.close()
                self.assertEqual(p.returncode, -sig, err)
                self.assertIn("try: %s: stopping, and removing what try made\n" % sig.name, err)
                self.assertNothingLeft(err)
                os.remove(fifo)

    @unittest.skipIf(h.WINDOWS, "POSIX signals")
    def test_a_hangup_while_the_program_runs_goes_to_the_program(self):
        # As the launcher does, try passes the hang-up on to what it runs:
        # the business program ends by it, and try then removes what it made
        # and ends with the run's exit code.
        h.write(os.path.join(self.runtime, ENTRY), "#!/bin/sh\necho started\nread line\necho \"got $line\"\n",
                0o755)
        self.ok(self.pack(self.runtime, self.zip))
        p = subprocess.Popen([KIT, "try", self.skill, "--runtime", self.zip], env=self.env,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(p.stdout.readline(), b"started\n")
        p.send_signal(signal.SIGHUP)
        # Nothing is written to the program's input: only the hang-up can
        # end its read.
        self.assertEqual(p.stdout.read(), b"")
        err = p.stderr.read().decode()
        p.wait()
        p.stdin.close()
        p.stdout.close()
        p.stderr.close()
        self.assertEqual(p.returncode, 1, err)
        self.assertIn("try:    exit code 1\n", err)
        self.assertNothingLeft(err)

if __name__ == "__main__":
    unittest.main()
