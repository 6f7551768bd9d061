"""The release set as authors get it (tools/package.py output): every kit is
one self-contained file (checked from its headers), the kits that can run
here (natively, under qemu, under Wine) give the same bytes for the same
work, every placeholder launcher is at most 614,400 bytes, `launchers`
equals `stamp` one by one for all five placeholders, and
the npm packages and the wheels install offline and run the kit.

    SL_RELEASE_DIR=DIR python3 -m unittest -v test_release   (in tests/release)
"""

import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import macho_signature  # noqa: E402

RELEASE = os.environ.get("SL_RELEASE_DIR", "")
PLATFORMS = ["linux-amd64", "linux-arm64", "windows-amd64", "darwin-amd64", "darwin-arm64"]
ENTRY = {
    "windows-amd64": "bin/corvane_windows_amd64.exe",
    "linux-amd64": "bin/corvane_linux_amd64",
    "linux-arm64": "bin/corvane_linux_arm64",
    "darwin-amd64": "bin/corvane_darwin_amd64",
    "darwin-arm64": "bin/corvane_darwin_arm64",
}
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
        want |= {"npm/skill-launcher-kit-%s.tgz" % v}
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

    def test_npm_packages_install_offline_and_run(self):
        if not shutil.which("npm"):
            self.skipTest("npm is not installed (bash tools/setup-deps nodejs npm)")
        v = version()
        npm_dir = os.path.join(RELEASE, "npm")
        main = os.path.join(npm_dir, "skill-launcher-kit-%s.tgz" % v)
        native = os.path.join(npm_dir, "skill-launcher-kit-linux-amd64-%s.tgz" % v)
        env = dict(os.environ, npm_config_cache=os.path.join(self.tmp, "cache"),
                   npm_config_update_notifier="false", npm_config_audit="false",
                   npm_config_fund="false", npm_config_offline="true")
        # A project that depends on it, run through npx.
        project = os.path.join(self.tmp, "project")
        os.makedirs(project)
        p = subprocess.run(["npm", "install", "--no-save", native, main], cwd=project, env=env,
                           capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        p = subprocess.run(["npx", "--no-install", "skill-launcher-kit", "--version"], cwd=project,
                           env=env, capture_output=True, text=True)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, "skill-launcher-kit %s\n" % v, ""))
        # The placeholders came with the platform's package: launchers works.
        config = os.path.join(self.tmp, "config.json")
        with open(config, "w") as f:
            json.dump(CONFIG, f)
        out = os.path.join(self.tmp, "out")
        os.makedirs(out)
        p = subprocess.run(["npx", "--no-install", "skill-launcher-kit", "launchers", "--config", config,
                            "-o", out], cwd=project, env=env, capture_output=True, text=True)
        self.assertEqual((p.returncode, p.stderr), (0, ""))
        self.assertEqual(len(os.listdir(out)), 5)
        # A global install into a prefix; the exit code comes through.
        prefix = os.path.join(self.tmp, "prefix")
        p = subprocess.run(["npm", "install", "-g", "--prefix", prefix, native, main], env=env,
                           capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stderr)
        p = subprocess.run([os.path.join(prefix, "bin", "skill-launcher-kit"), "no-such-command"],
                           capture_output=True, text=True)
        self.assertEqual(p.returncode, 2)
        self.assertIn("unknown command 'no-such-command'", p.stderr)

    def test_npm_packages_name_their_platforms(self):
        import tarfile
        v = version()
        with tarfile.open(os.path.join(RELEASE, "npm", "skill-launcher-kit-%s.tgz" % v)) as t:
            main = json.load(t.extractfile("package/package.json"))
            self.assertNotIn("scripts", main)
        self.assertEqual(main["bin"], {"skill-launcher-kit": "bin/skill-launcher-kit.js"})
        self.assertEqual(sorted(main["optionalDependencies"]),
                         sorted("skill-launcher-kit-" + k for k in PLATFORMS))
        os_cpu = {"linux-amd64": (["linux"], ["x64"]), "linux-arm64": (["linux"], ["arm64"]),
                  "windows-amd64": (["win32"], ["x64"]), "darwin-amd64": (["darwin"], ["x64"]),
                  "darwin-arm64": (["darwin"], ["arm64"])}
        for key in PLATFORMS:
            with tarfile.open(os.path.join(RELEASE, "npm", "skill-launcher-kit-%s-%s.tgz" % (key, v))) as t:
                pkg = json.load(t.extractfile("package/package.json"))
                self.assertEqual((pkg["os"], pkg["cpu"]), os_cpu[key])
                self.assertNotIn("scripts", pkg)
                kit = t.getmember("package/bin/skill-launcher-kit" + ext(key))
                self.assertEqual(kit.mode, 0o755)
                self.assertEqual(t.extractfile(kit).read(), read(self.kit_path(key)))

    def test_wheel_installs_offline_and_runs(self):
        v = version()
        venv = os.path.join(self.tmp, "venv")
        p = subprocess.run([sys.executable, "-m", "venv", venv], capture_output=True, text=True)
        if p.returncode != 0:
            self.skipTest("no venv here (python3-venv): " + p.stderr.strip())
        pip = os.path.join(venv, "bin", "pip")
        p = subprocess.run([pip, "install", "--no-index", "--find-links", os.path.join(RELEASE, "pypi"),
                            "--disable-pip-version-check", "skill-launcher-kit"],
                           capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        self.assertNotIn("WARNING", p.stderr)
        p = subprocess.run([os.path.join(venv, "bin", "skill-launcher-kit"), "--version"],
                           capture_output=True, text=True)
        self.assertEqual((p.returncode, p.stdout, p.stderr), (0, "skill-launcher-kit %s\n" % v, ""))
        # pip's own check of what it installed (RECORD against the files).
        p = subprocess.run([pip, "check", "--disable-pip-version-check"], capture_output=True, text=True)
        self.assertEqual(p.returncode, 0, p.stdout)
        config = os.path.join(self.tmp, "config.json")
        with open(config, "w") as f:
            json.dump(CONFIG, f)
        out = os.path.join(self.tmp, "out")
        os.makedirs(out)
        p = subprocess.run([os.path.join(venv, "bin", "skill-launcher-kit"), "launchers", "--config",
                            config, "-o", out, "--platform", "windows-amd64"], capture_output=True, text=True)
        self.assertEqual((p.returncode, p.stderr), (0, ""))
        self.assertEqual(digest(os.path.join(out, "skill-launcher-windows-amd64.exe")),
                         digest(self.stamped("windows-amd64", config)))

    def stamped(self, key, config):
        out = os.path.join(self.tmp, "stamped-" + key)
        code, _, err = Kit("linux-amd64", self.kit_path("linux-amd64")).run(
            "stamp", "--config", config, self.placeholder(key), out)
        self.assertEqual((code, err), (0, ""))
        return out

    def test_wheels_carry_their_platform_kit_and_a_true_record(self):
        import base64

        def key_of(tag):
            if tag == "win_amd64":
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
                    self.assertIn("Tag: py3-none-%s\n" % tag, z.read(dist + "WHEEL").decode())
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


if __name__ == "__main__":
    unittest.main()
