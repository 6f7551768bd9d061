"""The release set as authors get it (tools/package.py output): every kit is
one self-contained file (checked from its headers), the kits that can run
here (natively, under qemu, under Wine) give the same bytes for the same
work, every placeholder launcher is at most 614,400 bytes, `launchers`
equals `stamp` one by one for all five placeholders, every artifact carries
the licence and the notices, and the README's author steps run as written.
Then the set is published by tools/publish to an npm registry and a Python
package index started on 127.0.0.1, and installed from them the ways authors
install it: npm (a project with and without a lockfile, --omit=optional,
global, npx), pnpm, yarn, pip and pipx. The packaging tools themselves are
checked too: tools/package.py and tools/release-set never empty a directory
that holds anything but a previous release set.

    SL_RELEASE_DIR=DIR SL_RELEASE_TOOLS=$(bash tools/setup-release-tools) \
        python3 -m unittest -v test_release        (in tests/release)
"""

import base64
import hashlib
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import macho_signature  # noqa: E402
from fixture import ENTRY  # noqa: E402  (the example Skill's entries)
from registries import Registries  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
RELEASE = os.environ.get("SL_RELEASE_DIR", "")
# tools/setup-release-tools: the npm registry server, pnpm and yarn.
TOOLS = os.environ.get("SL_RELEASE_TOOLS", "")
LICENCE_FILES = ["LICENSE", "THIRD-PARTY-NOTICES"]
PLATFORMS = ["linux-amd64", "linux-arm64", "windows-amd64", "darwin-amd64", "darwin-arm64"]
# A real-looking host: the kit lists hosts reserved for examples as placeholders.
HOST = "downloads.corvane.dev"
CONFIG = {
    "schemaVersion": 1, "launcherProtocolVersion": 1, "skillId": "corvane", "skillVersion": "0.2.0",
    "installDocUrl": f"https://{HOST}/Skills/corvane/corvane-install.md",
    "runtimeArchiveUrlTemplate": f"https://{HOST}/Skills/corvane/runtime/{{version}}/{{platform}}/runtime.zip",
    "skillArchiveUrlTemplate": f"https://{HOST}/Skills/corvane/corvane-{{version}}.zip",
    "platforms": {k: {"entry": v} for k, v in ENTRY.items()},
}
# DLLs every Windows has; the kit must need nothing else (no MinGW runtime).
WINDOWS_SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "advapi32.dll", "shell32.dll", "user32.dll",
                       "ntdll.dll", "ws2_32.dll", "bcrypt.dll", "ucrtbase.dll"}


def ext(key):
    return ".exe" if key.startswith("windows-") else ""


def read(path):
    with open(path, "rb") as f:
        return f.read()


def digest(path):
    return hashlib.sha256(read(path)).hexdigest()


def tree(root):
    return {os.path.relpath(os.path.join(d, f), root): digest(os.path.join(d, f))
            for d, _, files in os.walk(root) for f in files}


def version():
    with open(os.path.join(HERE, "..", "..", "CMakeLists.txt")) as f:
        for line in f:
            if line.startswith("project(skill-launcher VERSION "):
                return line.split()[2]
    raise AssertionError("no project version")


# ------------------------------------------------------------ headers

def elf_dependencies(data):
    """(interpreter present, NEEDED count) of a 64-bit little-endian ELF."""
    assert data[:4] == b"\x7fELF" and data[4] == 2 and data[5] == 1, "not a 64-bit LE ELF"
    phoff, = struct.unpack_from("<Q", data, 32)
    phentsize, phnum = struct.unpack_from("<HH", data, 54)
    interp, needed = False, 0
    for i in range(phnum):
        p_type, _, p_offset, _, _, p_filesz = struct.unpack_from("<IIQQQQ", data, phoff + i * phentsize)
        if p_type == 3:  # PT_INTERP
            interp = True
        elif p_type == 2:  # PT_DYNAMIC
            for j in range(0, p_filesz, 16):
                tag, _ = struct.unpack_from("<qQ", data, p_offset + j)
                if tag == 0:
                    break
                needed += tag == 1  # DT_NEEDED
    return interp, needed


def pe_time_stamp(data):
    """The link time a PE file's header holds (0: none)."""
    pe, = struct.unpack_from("<I", data, 0x3C)
    assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
    return struct.unpack_from("<I", data, pe + 8)[0]


def pe_imports(data):
    """The DLL names a PE32+ file imports."""
    pe, = struct.unpack_from("<I", data, 0x3C)
    assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
    nsections, = struct.unpack_from("<H", data, pe + 6)
    opt_size, = struct.unpack_from("<H", data, pe + 20)
    opt = pe + 24
    assert struct.unpack_from("<H", data, opt)[0] == 0x20B, "not PE32+"
    import_rva, _ = struct.unpack_from("<II", data, opt + 112 + 8)
    sections = []
    for i in range(nsections):
        s = opt + opt_size + 40 * i
        vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", data, s + 8)
        sections.append((vaddr, max(vsize, rawsize), rawptr))

    def at(rva):
        for vaddr, size, rawptr in sections:
            if vaddr <= rva < vaddr + size:
                return rva - vaddr + rawptr
        raise AssertionError("RVA outside every section")

    names = []
    pos = at(import_rva)
    while True:
        fields = struct.unpack_from("<IIIII", data, pos)
        if fields == (0, 0, 0, 0, 0):
            return names
        start = at(fields[3])
        names.append(data[start:data.index(b"\0", start)].decode())
        pos += 20


def macho_dylibs(data):
    """CPU type and the libraries a thin 64-bit Mach-O file loads."""
    assert struct.unpack_from("<I", data, 0)[0] == 0xFEEDFACF, "not a 64-bit Mach-O file"
    cputype, _, filetype, ncmds = struct.unpack_from("<iIII", data, 4)
    pos, dylibs = 32, []
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", data, pos)
        if cmd in (0xC, 0x80000018, 0x8000001F, 0x80000023):  # load, weak, reexport, upward
            off, = struct.unpack_from("<I", data, pos + 8)
            dylibs.append(data[pos + off:data.index(b"\0", pos + off)].decode())
        pos += size
    return cputype, filetype, dylibs


# ------------------------------------------------------------ running

def qemu():
    return shutil.which("qemu-aarch64-static") or shutil.which("qemu-aarch64")


def wine():
    for c in ("/usr/lib/wine/wine64", "/usr/lib64/wine/wine64", shutil.which("wine64"),
              shutil.which("wine")):
        if c and os.path.exists(c):
            return c
    return None


class Kit:
    """A kit of the release set and how to run it here."""

    def __init__(self, key, path):
        self.key, self.path = key, path
        self.prefix = {"linux-arm64": [qemu()], "windows-amd64": [wine()]}.get(key, [])
        self.windows = key.startswith("windows-")

    def native(self, path):
        return "Z:" + path.replace("/", "\\") if self.windows else path

    def run(self, *args):
        env = dict(os.environ, WINEDEBUG="-all")
        p = subprocess.run(self.prefix + [self.path, *args], capture_output=True, env=env)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


@unittest.skipUnless(RELEASE, "SL_RELEASE_DIR is not set (tools/test sets it)")
class ReleaseSetTest(unittest.TestCase):
    def kit_path(self, key):
        return os.path.join(RELEASE, "skill-launcher-kit-%s%s" % (key, ext(key)))

    def placeholder(self, key):
        return os.path.join(RELEASE, "skill-launcher-%s%s" % (key, ext(key)))

    def setUp(self):
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix="sl-release-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def test_every_file_is_listed_in_sha256sums(self):
        listed = {}
        for line in read(os.path.join(RELEASE, "SHA256SUMS")).decode().splitlines():
            sha, name = line.split("  ", 1)
            listed[name] = sha
        files = {n: d for n, d in tree(RELEASE).items() if n != "SHA256SUMS"}
        self.assertEqual(listed, files)
        v = version()
        want = {"skill-launcher-kit-%s%s" % (k, ext(k)) for k in PLATFORMS}
        want |= {"skill-launcher-%s%s" % (k, ext(k)) for k in PLATFORMS}
        want |= {"npm/skill-launcher-kit-%s.tgz" % v, "BUILDINFO"} | set(LICENCE_FILES)
        want |= {"npm/skill-launcher-kit-%s-%s.tgz" % (k, v) for k in PLATFORMS}
        self.assertTrue(want <= set(files), want - set(files))
        wheels = sorted(n for n in files if n.startswith("pypi/"))
        self.assertEqual(len(wheels), 7, wheels)

    def test_kits_are_self_contained(self):
        for key in ("linux-amd64", "linux-arm64"):
            with self.subTest(key=key):
                self.assertEqual(elf_dependencies(read(self.kit_path(key))), (False, 0))
        imports = [n.lower() for n in pe_imports(read(self.kit_path("windows-amd64")))]
        self.assertTrue(imports)
        self.assertEqual([n for n in imports if n not in WINDOWS_SYSTEM_DLLS
                          and not n.startswith("api-ms-win-")], [])
        for key, cpu in (("darwin-amd64", 0x01000007), ("darwin-arm64", 0x0100000C)):
            with self.subTest(key=key):
                data = read(self.kit_path(key))
                self.assertEqual(macho_dylibs(data), (cpu, 2, ["/usr/lib/libSystem.B.dylib"]))
        problems, facts = macho_signature.verify(read(self.kit_path("darwin-arm64")))
        self.assertEqual(problems, [])
        self.assertTrue(facts["adhoc"])
        self.assertEqual(macho_signature.verify(read(self.kit_path("darwin-amd64")))[0],
                         ["no LC_CODE_SIGNATURE"])

    def test_launchers_fit_the_size_every_skill_can_carry(self):
        # Every published Skill carries all five: at most 600 KB each.
        for key in PLATFORMS:
            with self.subTest(key=key):
                self.assertLessEqual(os.path.getsize(self.placeholder(key)), 614400)

    def test_windows_programs_hold_no_link_time(self):
        # A link time in the header would make every build's bytes, and so
        # SHA256SUMS, differ from the last one's.
        for path in (self.kit_path("windows-amd64"), self.placeholder("windows-amd64")):
            with self.subTest(path=os.path.basename(path)):
                self.assertEqual(pe_time_stamp(read(path)), 0)

    def test_launchers_is_stamp_for_every_platform(self):
        kit = Kit("linux-amd64", self.kit_path("linux-amd64"))
        config = os.path.join(self.tmp, "config.json")
        with open(config, "w") as f:
            json.dump(CONFIG, f)
        out = os.path.join(self.tmp, "launcher")
        os.makedirs(out)
        # No --from: the placeholders beside the kit.
        code, stdout, err = kit.run("launchers", "--config", config, "-o", out)
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(len(stdout.splitlines()), 5)
        for key in PLATFORMS:
            with self.subTest(key=key):
                one = os.path.join(self.tmp, "one-" + key)
                code, _, err = kit.run("stamp", "--config", config, self.placeholder(key), one)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(digest(os.path.join(out, "skill-launcher-%s%s" % (key, ext(key)))),
                                 digest(one))
        problems, _ = macho_signature.verify(read(os.path.join(out, "skill-launcher-darwin-arm64")))
        self.assertEqual(problems, [])
        # The darwin launchers are recognised as what they are.
        for key in ("darwin-amd64", "darwin-arm64"):
            code, stdout, _ = kit.run("inspect", "--json", os.path.join(out, "skill-launcher-" + key))
            self.assertEqual(code, 0)
            self.assertEqual((json.loads(stdout)["platform"], json.loads(stdout)["configuration"]),
                             (key, CONFIG))

    def test_every_runnable_kit_does_the_same_work(self):
        kits = [Kit("linux-amd64", self.kit_path("linux-amd64"))]
        if qemu():
            kits.append(Kit("linux-arm64", self.kit_path("linux-arm64")))
        if wine():
            kits.append(Kit("windows-amd64", self.kit_path("windows-amd64")))
        if len(kits) < 3:
            print("(without qemu-aarch64 or Wine: %s only)" % [k.key for k in kits], file=sys.stderr)
        # A small Skill and its linux-amd64 runtime directory.
        skill = os.path.join(self.tmp, "skill")
        runtime = os.path.join(self.tmp, "runtime")
        os.makedirs(os.path.join(runtime, "bin"))
        os.makedirs(skill)
        with open(os.path.join(skill, "SKILL.md"), "w") as f:
            f.write("---\nname: corvane\nversion: 0.2.0\n---\n# Corvane\n")
        with open(os.path.join(runtime, "bin", "corvane_linux_amd64"), "w") as f:
            f.write("#!/bin/sh\necho corvane\n")
        os.chmod(os.path.join(runtime, "bin", "corvane_linux_amd64"), 0o755)
        with open(os.path.join(runtime, "README.txt"), "w") as f:
            f.write("resources\n")
        config = os.path.join(self.tmp, "config.json")
        with open(config, "w") as f:
            json.dump(CONFIG, f)
        results = {}
        for kit in kits:
            with self.subTest(kit=kit.key):
                work = os.path.join(self.tmp, "work-" + kit.key)
                os.makedirs(os.path.join(work, "launchers"))
                n = kit.native
                code, stdout, err = kit.run("--version")
                self.assertEqual((code, stdout, err), (0, "skill-launcher-kit %s\n" % version(), ""))
                self.assertEqual(kit.run("config", "check", n(config))[0], 0)
                code, _, err = kit.run("launchers", "--config", n(config), "-o", n(os.path.join(work, "launchers")))
                self.assertEqual((code, err), (0, ""))
                identity = ["--config", n(config), "--platform", "linux-amd64",
                            "--executable", "bin/*"]
                code, _, err = kit.run("manifest", n(runtime), *identity, "-o",
                                       n(os.path.join(work, "runtime-package.json")))
                self.assertEqual((code, err), (0, ""))
                code, _, err = kit.run("pack", n(runtime), *identity, "-o", n(os.path.join(work, "runtime.zip")))
                self.assertEqual((code, err), (0, ""))
                code, stdout, _ = kit.run("lint", n(skill), "--config", n(config), "--platform", "linux-amd64",
                                          "--json")
                self.assertIn(code, (0, 1))
                results[kit.key] = (tree(work), code, json.loads(stdout))
        first = results["linux-amd64"]
        for key, result in results.items():
            self.assertEqual(result, first, key)

    def test_npm_packages_name_their_platforms(self):
        v = version()
        with tarfile.open(os.path.join(RELEASE, "npm", "skill-launcher-kit-%s.tgz" % v)) as t:
            main = json.load(t.extractfile("package/package.json"))
            self.assertNotIn("scripts", main)
        self.assertEqual(main["bin"], {"skill-launcher-kit": "bin/skill-launcher-kit.js"})
        # Exact versions, under the one scope no one else can publish to.
        self.assertEqual(main["optionalDependencies"],
                         {"@skill-launcher/kit-" + k: v for k in PLATFORMS})
        # Windows on arm64 runs the x64 kit.
        os_cpu = {"linux-amd64": (["linux"], ["x64"]), "linux-arm64": (["linux"], ["arm64"]),
                  "windows-amd64": (["win32"], ["x64", "arm64"]), "darwin-amd64": (["darwin"], ["x64"]),
                  "darwin-arm64": (["darwin"], ["arm64"])}
        for key in PLATFORMS:
            with tarfile.open(os.path.join(RELEASE, "npm", "skill-launcher-kit-%s-%s.tgz" % (key, v))) as t:
                pkg = json.load(t.extractfile("package/package.json"))
                self.assertEqual((pkg["name"], pkg["version"]), ("@skill-launcher/kit-" + key, v))
                self.assertEqual((pkg["os"], pkg["cpu"]), os_cpu[key])
                self.assertNotIn("scripts", pkg)
                kit = t.getmember("package/bin/skill-launcher-kit" + ext(key))
                self.assertEqual(kit.mode, 0o755)
                self.assertEqual(t.extractfile(kit).read(), read(self.kit_path(key)))

    def test_every_artifact_carries_the_licence_and_notices(self):
        texts = {name: read(os.path.join(ROOT, name)) for name in LICENCE_FILES}
        for name in LICENCE_FILES:
            self.assertEqual(read(os.path.join(RELEASE, name)), texts[name], name)
        for name in sorted(os.listdir(os.path.join(RELEASE, "npm"))):
            with self.subTest(package=name), tarfile.open(os.path.join(RELEASE, "npm", name)) as t:
                for licence in LICENCE_FILES:
                    self.assertEqual(t.extractfile("package/" + licence).read(), texts[licence])
                pkg = json.load(t.extractfile("package/package.json"))
                self.assertEqual(pkg["license"], "MIT")
                self.assertTrue(pkg["description"] and pkg["keywords"])
                # The README's links work on the registry's page: absolute,
                # to files this very package holds.
                readme = t.extractfile("package/README.md").read().decode()
                base = "https://unpkg.com/%s@%s/" % (pkg["name"], pkg["version"])
                for link in re.findall(r"\]\(([^)]*)\)", readme):
                    self.assertTrue(link.startswith(base), link)
                    member = "package/" + link[len(base):]
                    self.assertTrue(member.endswith("/") or member in t.getnames(), link)
        for name in sorted(os.listdir(os.path.join(RELEASE, "pypi"))):
            with self.subTest(wheel=name), zipfile.ZipFile(os.path.join(RELEASE, "pypi", name)) as z:
                dist = "skill_launcher_kit-%s.dist-info/" % version()
                for licence in LICENCE_FILES:
                    self.assertEqual(z.read(dist + "licenses/" + licence), texts[licence])
                metadata = z.read(dist + "METADATA").decode()
                head, _, body = metadata.partition("\n\n")
                self.assertIn("Metadata-Version: 2.4\n", head)
                self.assertIn("License-Expression: MIT\n", head)
                self.assertEqual(re.findall(r"^License-File: (.*)$", head, re.M), LICENCE_FILES)
                self.assertEqual(re.findall(r"\]\(([^)]*)\)", body), [])

    def test_wheels_carry_their_platform_kit_and_a_true_record(self):
        def key_of(tag):
            if tag.startswith("win_"):
                return "windows-amd64"
            system = "darwin" if tag.startswith("macosx_") else "linux"
            return system + ("-amd64" if tag.endswith("x86_64") else "-arm64")

        for name in sorted(os.listdir(os.path.join(RELEASE, "pypi"))):
            with self.subTest(wheel=name):
                tag = name[:-4].split("-")[-1]
                key = key_of(tag)
                with zipfile.ZipFile(os.path.join(RELEASE, "pypi", name)) as z:
                    kit = z.read("skill_launcher_kit/bin/skill-launcher-kit" + ext(key))
                    self.assertEqual(kit, read(self.kit_path(key)))
                    info = z.getinfo("skill_launcher_kit/bin/skill-launcher-kit" + ext(key))
                    self.assertEqual(info.external_attr >> 16 & 0o777, 0o755)
                    dist = "skill_launcher_kit-%s.dist-info/" % version()
                    # One line for each tag the file name's compressed set stands for.
                    tags = re.findall(r"^Tag: (.*)$", z.read(dist + "WHEEL").decode(), re.M)
                    self.assertEqual(tags, ["py3-none-" + t for t in tag.split(".")])
                    self.assertIn("Name: skill-launcher-kit\n", z.read(dist + "METADATA").decode())
                    rows = [r.split(",") for r in z.read(dist + "RECORD").decode().splitlines()]
                    self.assertEqual(sorted(r[0] for r in rows), sorted(z.namelist()))
                    for path, hash_, size in rows:
                        if path == dist + "RECORD":
                            self.assertEqual((hash_, size), ("", ""))
                            continue
                        data = z.read(path)
                        want = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
                        self.assertEqual((hash_, int(size)), ("sha256=" + want.decode(), len(data)))



# ------------------------------------------------------------ the README

def sh_blocks(markdown):
    return re.findall(r"^```sh\n(.*?)^```$", markdown, re.M | re.S)


def readme_blocks(heading):
    """The sh blocks of one README section, as written."""
    with open(os.path.join(ROOT, "README.md")) as f:
        text = f.read()
    return sh_blocks(text.split("\n" + heading + "\n", 1)[1].split("\n## ", 1)[0])


def run_blocks(test, blocks, cwd, env=None):
    """Runs each block as a user pastes it into bash, stopping at a failure."""
    test.assertTrue(blocks)
    outputs = []
    for block in blocks:
        p = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", block], cwd=cwd, env=env,
                           capture_output=True, text=True)
        test.assertEqual(p.returncode, 0, "%s\nstdout:\n%s\nstderr:\n%s" % (block, p.stdout, p.stderr))
        outputs.append(p.stdout)
    return outputs


@unittest.skipUnless(RELEASE, "SL_RELEASE_DIR is not set (tools/test sets it)")
class ReadmeTest(unittest.TestCase):
    """The README's author steps, run as written on the release set."""

    def test_release_set_steps(self):
        # Run where the downloaded set lies.
        outputs = run_blocks(self, readme_blocks("## Installing the kit"), RELEASE)
        self.assertIn("skill-launcher-kit %s\n" % version(), outputs[0])

    def test_your_own_skill(self):
        work = os.path.realpath(tempfile.mkdtemp(prefix="sl-readme-"))
        self.addCleanup(shutil.rmtree, work, True)
        os.symlink(RELEASE, os.path.join(work, "dist"))
        run_blocks(self, readme_blocks("## Your own Skill"), work)
        kit = Kit("linux-amd64", os.path.join(RELEASE, "skill-launcher-kit-linux-amd64"))
        config = os.path.join(work, "mytool", "skill-config.json")
        # Every launcher in its place, carrying the author's configuration.
        for key in PLATFORMS:
            launcher = os.path.join(work, "mytool", "skill", "launcher", key, "skill-launcher" + ext(key))
            code, stdout, err = kit.run("inspect", "--json", launcher)
            self.assertEqual((code, err), (0, ""), key)
            with open(config) as f:
                self.assertEqual(json.loads(stdout)["configuration"], json.load(f))
        # lint finds every launcher in its place, and each the configuration's.
        code, stdout, _ = kit.run("lint", os.path.join(work, "mytool", "skill"), "--config", config, "--json")
        report = json.loads(stdout)
        self.assertEqual([t["what"] for t in report["todo"] + report["problems"] if "launcher" in t["what"]],
                         [])


# ------------------------------------------------------------ the channels

REGISTRIES = None


def setUpModule():
    # One npm registry and one package index for the whole run, the release
    # set published to both once.
    global REGISTRIES
    if not (RELEASE and TOOLS):
        return
    work = os.path.realpath(tempfile.mkdtemp(prefix="sl-registries-"))
    unittest.addModuleCleanup(shutil.rmtree, work, True)
    registries = Registries(RELEASE, TOOLS, work)
    unittest.addModuleCleanup(registries.stop)
    registries.start()
    REGISTRIES = registries


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if entry.isdigit() and int(fields[1]) == pid:
            found.append(int(entry))
    return found


def kill_if_running(pid, argument):
    """Kills the process pid if it still runs with that argument."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            if argument.encode() in f.read().split(b"\0"):
                os.kill(pid, signal.SIGKILL)
    except OSError:
        pass


def ignored_signals(pid):
    with open("/proc/%d/status" % pid) as f:
        mask = int(re.search(r"^SigIgn:\s*([0-9a-f]+)$", f.read(), re.M).group(1), 16)
    return {n for n in range(1, 65) if mask >> (n - 1) & 1}


@unittest.skipUnless(RELEASE and TOOLS, "SL_RELEASE_DIR and SL_RELEASE_TOOLS are not set "
                     "(tools/test sets them; SL_RELEASE_TOOLS=$(bash tools/setup-release-tools))")
class ChannelsTest(unittest.TestCase):
    """Installed from the registries the way authors install the kit, it is
    the release set's kit: the same version, the same launchers, and the
    shims in front of it pass its exit code and signals through."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = os.path.realpath(tempfile.mkdtemp(prefix="sl-channels-"))
        cls.release_kit = Kit("linux-amd64", os.path.join(RELEASE, "skill-launcher-kit-linux-amd64"))
        cls.config = os.path.join(cls.tmp, "config.json")
        with open(cls.config, "w") as f:
            json.dump(CONFIG, f)
        # A configuration whose URLs are still the example host's: config
        # check answers 1, neither 0 nor the shims' own 2.
        cls.placeholder_config = os.path.join(cls.tmp, "placeholder.json")
        with open(cls.placeholder_config, "w") as f:
            json.dump(json.loads(json.dumps(CONFIG).replace(HOST, "downloads.example.com")), f)
        cls.stamped = {}
        for key in PLATFORMS:
            out = os.path.join(cls.tmp, "stamped-" + key)
            code, _, err = cls.release_kit.run("stamp", "--config", cls.config,
                                               os.path.join(RELEASE, "skill-launcher-%s%s" % (key, ext(key))), out)
            assert (code, err) == (0, ""), err
            cls.stamped[key] = digest(out)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, True)

    def setUp(self):
        self.work = os.path.realpath(tempfile.mkdtemp(prefix="case-", dir=self.tmp))

    def run_ok(self, args, **kw):
        p = subprocess.run(args, capture_output=True, text=True, **kw)
        self.assertEqual(p.returncode, 0, "%s\n%s%s" % (args, p.stdout, p.stderr))
        return p

    def project(self, name, **extra):
        path = os.path.join(self.work, name)
        os.makedirs(path)
        with open(os.path.join(path, "package.json"), "w") as f:
            json.dump(dict({"name": name, "version": "1.0.0", "private": True,
                            "devDependencies": {"skill-launcher-kit": version()}}, **extra), f)
        return path

    def assertIsTheKit(self, command, env=None, cwd=None):
        """command runs the release set's kit of this platform: its version,
        its launchers (from the placeholders it was installed with), its exit
        codes."""
        p = subprocess.run(command + ["--version"], capture_output=True, text=True, env=env, cwd=cwd)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, "skill-launcher-kit %s\n" % version(), ""))
        out = tempfile.mkdtemp(dir=self.work)
        p = subprocess.run(command + ["launchers", "--config", self.config, "-o", out], capture_output=True,
                           text=True, env=env, cwd=cwd)
        self.assertEqual((p.returncode, p.stderr), (0, ""))
        self.assertEqual({k: digest(os.path.join(out, "skill-launcher-%s%s" % (k, ext(k)))) for k in PLATFORMS},
                         self.stamped)
        p = subprocess.run(command + ["config", "check", self.placeholder_config], capture_output=True, env=env,
                           cwd=cwd)
        self.assertEqual(p.returncode, 1)

    def assertPassesSignalsOn(self, command, env=None, shim=True):
        """The kit behind command starts with the signal dispositions it has
        when started directly, dies of a TERM or HUP sent to the command's
        process, and the command ends with that signal; with shim, the
        command is a separate process that leaves INT to the terminal."""
        def blocked(argv, shim=shim):
            # config check of a FIFO: the kit opens it and waits for input,
            # and opening the other end returns once it has.
            fifo = os.path.join(tempfile.mkdtemp(dir=self.work), "config.json")
            os.mkfifo(fifo)
            p = subprocess.Popen(argv + ["config", "check", fifo], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: p.poll() is None and p.kill())
            writer = open(fifo, "wb", buffering=0)
            self.addCleanup(writer.close)
            kit = (children(p.pid) or [None])[0] if shim else p.pid
            self.assertIsNotNone(kit, "the shim started no kit")
            # A kit a broken shim left behind ends with the test.
            self.addCleanup(kill_if_running, kit, fifo)
            return p, writer, kit

        def ended(p):
            # Only a guard against a shim that neither passes the signal on
            # nor ends: the test fails instead of hanging.
            try:
                return p.wait(timeout=300)
            except subprocess.TimeoutExpired:
                self.fail("%s is still running" % command)

        direct, writer, _ = blocked([self.release_kit.path], shim=False)
        expected = ignored_signals(direct.pid)
        writer.close()
        direct.wait()
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                p, writer, kit = blocked(command)
                self.assertEqual(ignored_signals(kit), expected)
                p.send_signal(sig)
                self.assertEqual(ended(p), -sig)
                # The kit is gone: no one reads the FIFO any more.
                with self.assertRaises(BrokenPipeError):
                    writer.write(b"{")
        if shim:
            p, writer, kit = blocked(command)
            p.send_signal(signal.SIGINT)
            # The kit goes on and ends its own way (the example hosts: 1).
            writer.write(read(self.placeholder_config))
            writer.close()
            self.assertEqual(ended(p), 1)

    def assertMatchesRecord(self, site_packages):
        """Every file pip installed is the one its RECORD names, byte for
        byte, and the package holds nothing RECORD does not list."""
        dist_info = os.path.join(site_packages, "skill_launcher_kit-%s.dist-info" % version())
        listed = set()
        with open(os.path.join(dist_info, "RECORD")) as f:
            for path, hash_, size in (row.rsplit(",", 2) for row in f.read().splitlines()):
                full = os.path.normpath(os.path.join(site_packages, path))
                listed.add(full)
                if not hash_:
                    continue
                data = read(full)
                want = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
                self.assertEqual((hash_, int(size)), ("sha256=" + want, len(data)), path)
        package = os.path.join(site_packages, "skill_launcher_kit")
        installed = {os.path.join(d, f) for d, _, files in os.walk(package) for f in files}
        self.assertEqual(installed - listed, set())
        self.assertTrue(os.access(os.path.join(package, "bin", "skill-launcher-kit"), os.X_OK))
        for name in LICENCE_FILES:
            self.assertTrue(os.path.isfile(os.path.join(dist_info, "licenses", name)), name)

    def test_publish_stops_at_the_first_failure(self):
        # The first time, every platform's package went up before the main
        # package that names them.
        published = re.findall(r"^publish: (npm/.*)$", REGISTRIES.publish_output, re.M)
        self.assertEqual(published[-1], "npm/skill-launcher-kit-%s.tgz" % version())
        self.assertEqual(sorted(published[:-1]),
                         sorted("npm/skill-launcher-kit-%s-%s.tgz" % (k, version()) for k in PLATFORMS))
        # The set is published already: the registry refuses the first
        # platform package again, and nothing after it is tried.
        uploads = len(REGISTRIES.index.uploads)
        p = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "publish"), "--npm-registry",
                            REGISTRIES.npm_url, "--pypi-upload-url", REGISTRIES.index.upload_url, RELEASE],
                           env=REGISTRIES.npm_env(), capture_output=True, text=True)
        self.assertEqual(p.returncode, 1)
        first = "npm/skill-launcher-kit-darwin-amd64-%s.tgz" % version()
        self.assertEqual(p.stdout, "publish: %s\n" % first)
        self.assertIn("publish: %s was not published (npm publish failed); stopped. Published before it: "
                      "nothing\n" % first, p.stderr)
        self.assertEqual(len(REGISTRIES.index.uploads), uploads)

    # -------------------------------------------------------- npm, pnpm, yarn

    def test_npm(self):
        env = REGISTRIES.npm_env()
        npm = ["npm"]
        # A project without a lockfile: npm writes one naming every platform.
        project = self.project("with-npm")
        self.run_ok(npm + ["install"], cwd=project, env=env)
        with open(os.path.join(project, "package-lock.json")) as f:
            locked = json.load(f)["packages"]
        self.assertEqual(sorted(k for k in locked if "@skill-launcher/" in k),
                         sorted("node_modules/@skill-launcher/kit-" + k for k in PLATFORMS))
        bin_script = os.path.join(project, "node_modules", ".bin", "skill-launcher-kit")
        self.assertIsTheKit([bin_script])
        self.assertPassesSignalsOn([bin_script])
        p = self.run_ok(["npx", "--no-install", "skill-launcher-kit", "--version"], cwd=project, env=env)
        self.assertEqual(p.stdout, "skill-launcher-kit %s\n" % version())
        # The platform package as published: the release set's programs.
        installed = os.path.join(project, "node_modules", "@skill-launcher", "kit-linux-amd64", "bin")
        self.assertEqual(digest(os.path.join(installed, "skill-launcher-kit")),
                         digest(self.release_kit.path))

        # From the lockfile; then without the optional dependencies.
        shutil.rmtree(os.path.join(project, "node_modules"))
        self.run_ok(npm + ["ci"], cwd=project, env=env)
        self.assertEqual(self.run_ok([bin_script, "--version"]).stdout, "skill-launcher-kit %s\n" % version())
        shutil.rmtree(os.path.join(project, "node_modules"))
        self.run_ok(npm + ["ci", "--omit=optional"], cwd=project, env=env)
        p = subprocess.run([bin_script, "--version"], capture_output=True, text=True)
        self.assertEqual((p.returncode, p.stdout), (2, ""))
        self.assertIn("the package @skill-launcher/kit-linux-amd64 is not installed", p.stderr)
        self.assertIn("without --omit=optional", p.stderr)

        # Global, as the package's README says, and its first steps.
        prefix = os.path.join(self.work, "global")
        self.run_package_readme(self.npm_readme(), dict(env, npm_config_prefix=prefix),
                                os.path.join(prefix, "bin"))
        self.assertIsTheKit([os.path.join(prefix, "bin", "skill-launcher-kit")])
        # npx without a project.
        empty = tempfile.mkdtemp(dir=self.work)
        p = self.run_ok(["npx", "--yes", "skill-launcher-kit", "--version"], cwd=empty, env=env)
        self.assertEqual(p.stdout, "skill-launcher-kit %s\n" % version())

    def npm_readme(self):
        with tarfile.open(os.path.join(RELEASE, "npm", "skill-launcher-kit-%s.tgz" % version())) as t:
            return t.extractfile("package/README.md").read().decode()

    def run_package_readme(self, readme, env, bin_dir):
        """The package README's blocks as written: the install, then the
        first steps in a new folder."""
        env = dict(env, PATH=bin_dir + os.pathsep + os.environ["PATH"])
        install, start = sh_blocks(readme)
        outputs = run_blocks(self, [install], self.work, env)
        self.assertTrue(outputs[0].endswith("skill-launcher-kit %s\n" % version()), outputs[0])
        folder = tempfile.mkdtemp(dir=self.work)
        run_blocks(self, [start], folder, env)
        self.assertTrue(os.path.isfile(os.path.join(folder, "mytool", "skill", "launcher", "windows-amd64",
                                                    "skill-launcher.exe")))

    def test_npm_on_another_platform(self):
        # node_modules installed on this Linux, used from Windows on arm64
        # (a bind mount, a shared folder): the shim says so, and names the
        # package that machine needs, the x64 kit's.
        project = self.project("moved")
        self.run_ok(["npm", "install"], cwd=project, env=REGISTRIES.npm_env())
        fake = os.path.join(self.work, "windows-arm64.js")
        with open(fake, "w") as f:
            f.write('Object.defineProperty(process, "platform", { value: "win32" });\n'
                    'Object.defineProperty(process, "arch", { value: "arm64" });\n')
        p = subprocess.run(["node", os.path.join(project, "node_modules", ".bin", "skill-launcher-kit"),
                            "--version"], capture_output=True, text=True,
                           env=dict(os.environ, NODE_OPTIONS="--require " + fake))
        self.assertEqual((p.returncode, p.stdout), (2, ""))
        self.assertIn("these node_modules were installed for another platform: they hold "
                      "@skill-launcher/kit-linux-amd64 but not @skill-launcher/kit-windows-amd64", p.stderr)
        self.assertIn("install again on this machine", p.stderr)

    def test_pnpm(self):
        pnpm = ["node", REGISTRIES.tool("pnpm", "bin", "pnpm.cjs")]
        install = pnpm + ["install", "--registry", REGISTRIES.npm_url, "--store-dir",
                          os.path.join(self.work, "store")]
        env = REGISTRIES.npm_env()
        project = self.project("with-pnpm")
        self.run_ok(install, cwd=project, env=env)
        self.assertTrue(os.path.isfile(os.path.join(project, "pnpm-lock.yaml")))
        self.assertIsTheKit(pnpm + ["exec", "skill-launcher-kit"], env=env, cwd=project)
        shutil.rmtree(os.path.join(project, "node_modules"))
        self.run_ok(install + ["--frozen-lockfile"], cwd=project, env=env)
        self.assertIsTheKit([os.path.join(project, "node_modules", ".bin", "skill-launcher-kit")])

    def test_yarn(self):
        # Yarn's own layout (Plug'n'Play): the platform package is unpacked
        # because it prefers to be.
        yarn = ["node", REGISTRIES.tool("@yarnpkg", "cli-dist", "bin", "yarn.js")]
        env = dict(REGISTRIES.npm_env(), YARN_ENABLE_TELEMETRY="0",
                   YARN_GLOBAL_FOLDER=os.path.join(self.work, "yarn-global"))
        project = self.project("with-yarn")
        with open(os.path.join(project, ".yarnrc.yml"), "w") as f:
            f.write('npmRegistryServer: "%s"\nunsafeHttpWhitelist: ["127.0.0.1"]\n'
                    "enableGlobalCache: false\n" % REGISTRIES.npm_url.rstrip("/"))
        # The first install writes the lockfile, which Yarn forbids where it
        # sees CI=true: the author's own first install is on their machine.
        self.run_ok(yarn + ["install"], cwd=project,
                    env=dict(env, YARN_ENABLE_IMMUTABLE_INSTALLS="false"))
        self.assertTrue(os.path.isfile(os.path.join(project, "yarn.lock")))
        self.assertIsTheKit(yarn + ["skill-launcher-kit"], env=env, cwd=project)
        os.remove(os.path.join(project, ".pnp.cjs"))
        shutil.rmtree(os.path.join(project, ".yarn"))
        self.run_ok(yarn + ["install", "--immutable"], cwd=project, env=env)
        p = self.run_ok(yarn + ["skill-launcher-kit", "--version"], cwd=project, env=env)
        self.assertEqual(p.stdout, "skill-launcher-kit %s\n" % version())

    # -------------------------------------------------------- pip, pipx

    def test_pip(self):
        # tools/publish gave the index each wheel's metadata as PyPI's upload
        # form takes it.
        for form in REGISTRIES.index.uploads:
            self.assertEqual((form["name"], form["version"], form["license_expression"], form["license_file"]),
                             (["skill-launcher-kit"], [version()], ["MIT"], LICENCE_FILES))
        self.assertEqual(len(REGISTRIES.index.uploads), len(os.listdir(os.path.join(RELEASE, "pypi"))))
        env = REGISTRIES.pip_env()
        venv = os.path.join(self.work, "venv")
        self.run_ok([sys.executable, "-m", "venv", "--without-pip", venv])
        python = os.path.join(venv, "bin", "python")
        pip = [sys.executable, "-m", "pip", "--python", python]
        p = self.run_ok(pip + ["install", "--index-url", REGISTRIES.index.simple_url, "skill-launcher-kit"],
                        env=env)
        self.assertIn("skill_launcher_kit-%s-py3-none-manylinux_2_17_x86_64" % version(), p.stdout)
        site = self.run_ok([python, "-c", "import sysconfig; print(sysconfig.get_paths()['platlib'])"]).stdout
        self.assertMatchesRecord(site.strip())
        script = os.path.join(venv, "bin", "skill-launcher-kit")
        self.assertIsTheKit([script])
        self.assertIsTheKit([python, "-m", "skill_launcher_kit"])
        # The console script becomes the kit (exec): no shim between.
        self.assertPassesSignalsOn([script], shim=False)
        # Windows on arm64: pip picks the Windows wheel, the x64 kit.
        wheels = os.path.join(self.work, "win-arm64")
        self.run_ok(pip[:3] + ["download", "--only-binary=:all:", "--platform", "win_arm64",
                               "--python-version", "3.12", "--index-url", REGISTRIES.index.simple_url,
                               "-d", wheels, "skill-launcher-kit"], env=env)
        self.assertEqual(os.listdir(wheels),
                         ["skill_launcher_kit-%s-py3-none-win_amd64.win_arm64.whl" % version()])
        # Uninstalled, nothing is left.
        self.run_ok(pip + ["uninstall", "--yes", "skill-launcher-kit"], env=env)
        self.assertEqual([n for n in os.listdir(site.strip()) if "skill_launcher" in n], [])
        self.assertFalse(os.path.lexists(script))

    def test_pipx(self):
        if not shutil.which("pipx"):
            self.skipTest("pipx is not installed (bash tools/setup-deps pipx)")
        home = os.path.join(self.work, "pipx")
        # pipx installs from the index pip is given (PIP_INDEX_URL), as the
        # wheels' README says.
        env = dict(REGISTRIES.pip_env(), PIPX_HOME=home, PIPX_BIN_DIR=os.path.join(home, "bin"))
        wheel = "skill_launcher_kit-%s-py3-none-manylinux_2_17_x86_64.manylinux2014_x86_64.whl" % version()
        with zipfile.ZipFile(os.path.join(RELEASE, "pypi", wheel)) as z:
            readme = z.read("skill_launcher_kit-%s.dist-info/METADATA" % version()).decode().split("\n\n", 1)[1]
        self.run_package_readme(readme, env, os.path.join(home, "bin"))
        python = os.path.join(home, "venvs", "skill-launcher-kit", "bin", "python")
        site = self.run_ok([python, "-c", "import sysconfig; print(sysconfig.get_paths()['platlib'])"]).stdout
        self.assertMatchesRecord(site.strip())
        self.assertIsTheKit([os.path.join(home, "bin", "skill-launcher-kit")])


# ------------------------------------------------------------ the tools

class PackagingToolsTest(unittest.TestCase):
    """tools/package.py and tools/release-set write a release set only into
    a new or empty directory or over a previous release set: a directory
    holding anything else is refused, untouched."""

    def setUp(self):
        self.tmp = os.path.realpath(tempfile.mkdtemp(prefix="sl-packaging-"))
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.inputs = []
        for key in PLATFORMS:
            for what in ("kit", "launcher"):
                path = os.path.join(self.tmp, "%s-%s" % (what, key))
                with open(path, "wb") as f:
                    f.write(("%s %s\n" % (what, key)).encode())
                self.inputs += ["--" + what, "%s=%s" % (key, path)]

    def package(self, out, cwd=None):
        return subprocess.run([sys.executable, os.path.join(ROOT, "tools", "package.py"), "--version", "0.1.0"]
                              + self.inputs + [out], capture_output=True, text=True, cwd=cwd)

    def snapshot(self, path):
        return {os.path.relpath(os.path.join(d, n), path): os.lstat(os.path.join(d, n)).st_mtime_ns
                for d, dirs, files in os.walk(path) for n in dirs + files}

    def test_only_a_previous_release_set_is_replaced(self):
        out = os.path.join(self.tmp, "set")
        p = self.package(out)
        self.assertEqual(p.returncode, 0, p.stderr)
        first = read(os.path.join(out, "SHA256SUMS"))
        p = self.package(out)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(read(os.path.join(out, "SHA256SUMS")), first)

        def write(path, text, mode="w"):
            with open(path, mode) as f:
                f.write(text)

        cases = [
            ("a file of the user's beside the set", lambda d: write(os.path.join(d, "notes.txt"), "mine\n")),
            ("a folder of the user's in the set's npm folder", lambda d: os.makedirs(os.path.join(d, "npm", "mine"))),
            ("a link", lambda d: os.symlink("/", os.path.join(d, "root"))),
        ]
        for what, change in cases:
            with self.subTest(what):
                target = os.path.join(self.tmp, "case")
                shutil.rmtree(target, True)
                shutil.copytree(out, target, symlinks=True)
                change(target)
                before = self.snapshot(target)
                p = self.package(target)
                self.assertEqual(p.returncode, 1)
                self.assertIn("package.py: %s is neither empty nor a previous release set" % target, p.stderr)
                self.assertEqual(self.snapshot(target), before)
        # A set whose SHA256SUMS names files outside it: what is outside is
        # never removed.
        write(os.path.join(self.tmp, "outside"), "mine\n")
        write(os.path.join(out, "SHA256SUMS"), "0  ../outside\n0  /%s/outside\n" % self.tmp, "a")
        p = self.package(out)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(read(os.path.join(self.tmp, "outside")), b"mine\n")

    def test_another_deflate_is_refused(self):
        # A zlib that deflates other bytes than zlib 1.2.13 (here: the same
        # zlib with a larger memory level, as zlib-ng differs in its
        # matching) would change every archive: nothing is written.
        site = os.path.join(self.tmp, "site")
        os.makedirs(site)
        with open(os.path.join(site, "sitecustomize.py"), "w") as f:
            f.write("import zlib\n"
                    "_compressobj = zlib.compressobj\n"
                    "def compressobj(level=-1, method=zlib.DEFLATED, wbits=zlib.MAX_WBITS, memLevel=8, *a):\n"
                    "    return _compressobj(level, method, wbits, 9, *a)\n"
                    "zlib.compressobj = compressobj\n")
        out = os.path.join(self.tmp, "set")
        p = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "package.py"), "--version", "0.1.0"]
                           + self.inputs + [out], capture_output=True, text=True,
                           env=dict(os.environ, PYTHONPATH=site))
        self.assertEqual(p.returncode, 1)
        self.assertIn("deflates the check vector to other bytes than zlib 1.2.13", p.stderr)
        self.assertFalse(os.path.exists(out))

    def test_release_set_refuses_before_it_builds(self):
        # A relative directory is the caller's, not the checkout's: "." here
        # is this folder, which holds a file of the user's.
        here = os.path.join(self.tmp, "downloads")
        os.makedirs(here)
        with open(os.path.join(here, "photo.jpg"), "w") as f:
            f.write("mine\n")
        before = self.snapshot(here)
        p = subprocess.run(["bash", os.path.join(ROOT, "tools", "release-set"), "."], cwd=here,
                           capture_output=True, text=True)
        self.assertEqual(p.returncode, 1)
        self.assertIn("package.py: %s is neither empty nor a previous release set" % here, p.stderr)
        self.assertEqual(self.snapshot(here), before)
        self.assertEqual(p.stdout, "")

    def test_notices_hold_the_licence_texts_of_what_is_linked(self):
        notices = read(os.path.join(ROOT, "THIRD-PARTY-NOTICES")).decode()
        self.assertIn(read(os.path.join(ROOT, "third_party", "zlib", "LICENSE")).decode(), notices)
        zig = os.environ.get("SKILL_LAUNCHER_ZIG")
        if not zig:
            self.skipTest("SKILL_LAUNCHER_ZIG is not set: Zig's bundled licence texts not compared")
        # Zig's own licence covers its compiler_rt.
        zig_dir = os.path.dirname(os.path.realpath(zig))
        for path in ("lib/libc/musl/COPYRIGHT", "lib/libcxx/LICENSE.TXT", "lib/libcxxabi/LICENSE.TXT",
                     "lib/libunwind/LICENSE.TXT", "LICENSE"):
            with self.subTest(path):
                self.assertIn(read(os.path.join(zig_dir, path)).decode(), notices)


if __name__ == "__main__":
    unittest.main()
