#!/usr/bin/env python3
"""Assembles the release set from built kits and placeholder launchers: the
ten programs, the licence and the notices of everything linked into them, the
npm packages and the Python wheels, BUILDINFO, and SHA256SUMS over all of
them. No network, no compiler: tools/release-set builds the programs and
calls this; tools/test calls it on the builds of its presets.

    python3 tools/package.py --version V \\
        --kit KEY=PATH ... --launcher KEY=PATH ... OUT_DIR
    python3 tools/package.py --check-out OUT_DIR

Every platform key needs one --kit and one --launcher. The output depends on
the inputs' bytes and the toolchains named in BUILDINFO alone (fixed times,
owners, modes and order in every archive), so two runs give the same
SHA256SUMS.

OUT_DIR must be new, empty, or a previous release set (every file listed in
its SHA256SUMS): only then are its files replaced. Anything else in it is
refused before anything is written or removed (--check-out checks only that).
"""

import argparse
import base64
import gzip
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import zipfile
import zlib

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

PLATFORMS = ["linux-amd64", "linux-arm64", "windows-amd64", "darwin-amd64", "darwin-arm64"]

# npm's names of each platform (process.platform, process.arch). Windows on
# arm64 runs the x64 kit under emulation, so that package admits both.
NPM_OS_CPU = {
    "linux-amd64": (["linux"], ["x64"]),
    "linux-arm64": (["linux"], ["arm64"]),
    "windows-amd64": (["win32"], ["x64", "arm64"]),
    "darwin-amd64": (["darwin"], ["x64"]),
    "darwin-arm64": (["darwin"], ["arm64"]),
}

# Wheel platform tags, compressed as in the file name. The Linux kits are
# static: one file serves glibc (manylinux) and musl (musllinux) systems
# alike, from the oldest each tag family names. The Windows wheel serves
# arm64 too, whose Python installs win_arm64 wheels and runs the x64 kit
# under emulation.
WHEEL_TAGS = [
    ("manylinux_2_17_x86_64.manylinux2014_x86_64", "linux-amd64"),
    ("musllinux_1_1_x86_64", "linux-amd64"),
    ("manylinux_2_17_aarch64.manylinux2014_aarch64", "linux-arm64"),
    ("musllinux_1_1_aarch64", "linux-arm64"),
    ("macosx_11_0_x86_64", "darwin-amd64"),
    ("macosx_11_0_arm64", "darwin-arm64"),
    ("win_amd64.win_arm64", "windows-amd64"),
]

# 2020-01-01 00:00:00 UTC: every file of every archive carries this time.
FIXED_TIME = 1577836800

NAME = "skill-launcher-kit"
# The platform packages live under one scope, so that no one else can
# register a name the main package would install.
NPM_SCOPE = "@skill-launcher"
SUMMARY = "The Skill author's tool for skill-launcher: stamp, launchers, manifest, pack, lint"
KEYWORDS = ["skill", "agent", "ai-agent", "launcher", "skill-launcher", "cli"]

# What every package and the release set carry beside the programs: the
# project's licence and the notices of everything linked into them.
LICENCE_FILES = ["LICENSE", "THIRD-PARTY-NOTICES"]
# The author's documentation, shipped inside the packages: the package
# README points at these (its links must work on a registry's page too),
# and their own relative links hold inside the package.
DOC_FILES = ["docs/authoring.md", "docs/protocol.md", "schema/response.schema.json",
             "schema/runtime-package.schema.json", "schema/skill-config.schema.json"]

# zlib 1.2.13 deflates this vector, at level 9 with a raw 32 KiB window (as
# gzip and zipfile do below), to these bytes. Another zlib (zlib-ng, say,
# which some distributions ship as zlib) may deflate the same input to other
# bytes: then the archives would differ from every other build's.
DEFLATE_VECTOR_SHA256 = "44fd6f1659e7c9a8ea49979e8bbe31d3f556ed1e13d390600e0a57542b38a68f"


def deflate_vector():
    words = [b"skill", b"launcher", b"runtime", b"zip", b"deflate", b"the", b"a", b"of",
             b"\x00\x01\x02", b"\n", b"    ", b"0123456789"]
    out, x = bytearray(), 1
    for _ in range(40000):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out += words[(x >> 16) % len(words)]
        if x & 0x100:
            out.append(x >> 8 & 0xFF)
    return bytes(out)


def check_deflate():
    """None when this Python's zlib deflates as zlib 1.2.13, else the problem."""
    c = zlib.compressobj(9, zlib.DEFLATED, -zlib.MAX_WBITS, 8)
    raw = c.compress(deflate_vector()) + c.flush()
    if hashlib.sha256(raw).hexdigest() == DEFLATE_VECTOR_SHA256:
        return None
    return ("this Python's zlib %s deflates the check vector to other bytes than zlib 1.2.13: "
            "its archives would not be the release set's bytes; pack with a Python linked to "
            "zlib 1.2.13" % zlib.ZLIB_RUNTIME_VERSION)


def exe(key):
    return ".exe" if key.startswith("windows-") else ""


def kit_name(key):
    return "skill-launcher-kit" + exe(key)


def launcher_name(key):
    return "skill-launcher-" + key + exe(key)


def npm_platform_package(key):
    return NPM_SCOPE + "/kit-" + key


def npm_tarball(package, version):
    # As npm pack names it: the scope's @ dropped and its / made a -.
    return "%s-%s.tgz" % (package.lstrip("@").replace("/", "-"), version)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# ---------------------------------------------------------------- READMEs

def package_readme(version, channel):
    """The short README of the main npm package and of the wheels: what the
    kit is, how to start, and where the documentation is inside the package.
    Links are absolute, so that they work on the registry's page; the shell
    blocks run as written (tests/release)."""
    if channel == "npm":
        install = ("```sh\n"
                   "npm install -g skill-launcher-kit\n"
                   "skill-launcher-kit --version\n"
                   "```\n\n"
                   "or, without installing, `npx skill-launcher-kit COMMAND ...`; in a project, "
                   "`npm install --save-dev skill-launcher-kit` (pnpm and yarn alike).\n")
        base = "https://unpkg.com/skill-launcher-kit@%s/" % version
        docs = ("The documentation is in this package: [docs/authoring.md](%sdocs/authoring.md) "
                "for Skill authors, [docs/protocol.md](%sdocs/protocol.md) for agent hosts, the JSON "
                "Schemas in [schema/](%sschema/); installed, in "
                "`node_modules/skill-launcher-kit/`.\n" % (base, base, base))
        licence = ("[MIT](%sLICENSE). The programs carry code of the libraries named in "
                   "[THIRD-PARTY-NOTICES](%sTHIRD-PARTY-NOTICES), which must travel with every "
                   "copy of them, launchers included.\n" % (base, base))
    else:
        install = ("```sh\n"
                   "pipx install skill-launcher-kit\n"
                   "skill-launcher-kit --version\n"
                   "```\n\n"
                   "or, without installing, `uvx skill-launcher-kit COMMAND ...`; with pip, inside a "
                   "virtual environment: `python3 -m venv kit && kit/bin/pip install "
                   "skill-launcher-kit`.\n")
        docs = ("The documentation is installed with the package, beside the module "
                "`skill_launcher_kit`: `docs/authoring.md` for Skill authors, `docs/protocol.md` "
                "for agent hosts, the JSON Schemas in `schema/`.\n")
        licence = ("MIT (`LICENSE` in the package's `.dist-info/licenses/`). The programs carry code "
                   "of the libraries named in `THIRD-PARTY-NOTICES` beside it, which must travel "
                   "with every copy of them, launchers included.\n")
    return ("# skill-launcher-kit\n\n"
            "The Skill author's tool for skill-launcher, the small native program that ships "
            "inside an AI agent's Skill package and tells the agent whether the Skill and its "
            "runtime are ready. One self-contained program for Linux (x86_64, arm64), macOS 11+ "
            "and Windows 10+, with the placeholder launchers of all five platforms: no compiler, "
            "no install script, nothing downloaded after the package.\n\n"
            "## Install\n\n" + install + "\n"
            "## Start\n\n"
            "A new Skill, its configuration and its five launchers:\n\n"
            "```sh\n"
            "skill-launcher-kit init mytool mytool\n"
            "# your download server in place of the placeholder host\n"
            "sed -i.orig 's/downloads\\.example\\.com/downloads.mytool.dev/' mytool/skill-config.json\n"
            "skill-launcher-kit config check mytool/skill-config.json\n"
            "skill-launcher-kit launchers --config mytool/skill-config.json --skill mytool/skill\n"
            "```\n\n"
            "Then `skill-launcher-kit lint mytool/skill --config mytool/skill-config.json` lists "
            "what is left to do. Every command has `--help`.\n\n"
            "## Documentation\n\n" + docs + "\n"
            "## Licence\n\n" + licence).encode()


def platform_readme(key):
    return ("# %s\n\n"
            "The `skill-launcher-kit` program for %s and the placeholder launchers of all five "
            "platforms. It is installed through the package `skill-launcher-kit` (an optional "
            "dependency, chosen by `os` and `cpu`): install that one.\n\n"
            "MIT; the notices of the libraries linked into the programs are in "
            "`THIRD-PARTY-NOTICES`.\n" % (npm_platform_package(key), key)).encode()


# ---------------------------------------------------------------- npm

NPM_BIN_SCRIPT = r"""#!/usr/bin/env node
// Runs the skill-launcher-kit program of this platform, installed by npm as
// the optional dependency @skill-launcher/kit-<platform> (no install script,
// no download).
"use strict";
const { spawn } = require("child_process");
const os = require("os");
const path = require("path");

// Windows on arm64 runs the x64 kit under emulation.
const keys = {
  "linux x64": "linux-amd64",
  "linux arm64": "linux-arm64",
  "win32 x64": "windows-amd64",
  "win32 arm64": "windows-amd64",
  "darwin x64": "darwin-amd64",
  "darwin arm64": "darwin-arm64",
};
const packageOf = (key) => "@skill-launcher/kit-" + key;
const packageDir = (key) => {
  try {
    return path.dirname(require.resolve(packageOf(key) + "/package.json"));
  } catch (e) {
    return null;
  }
};
const fail = (text) => {
  process.stderr.write("skill-launcher-kit: " + text + "\n");
  process.exit(2);
};

const here = process.platform + " " + process.arch;
const key = keys[here];
if (!key) {
  fail("no build for " + here + " (there are: linux x64 and arm64, win32 x64 and arm64, " +
       "darwin x64 and arm64)");
}
const dir = packageDir(key);
if (!dir) {
  const others = [...new Set(Object.values(keys))].filter((k) => k !== key && packageDir(k));
  if (others.length > 0) {
    fail("these node_modules were installed for another platform: they hold " +
         others.map(packageOf).join(", ") + " but not " + packageOf(key) + ", which this " +
         here + " machine needs (node_modules shared with another machine, a container's " +
         "bind mount or a copied cache); install again on this machine: remove node_modules " +
         "and run npm install (or npm ci, pnpm install, yarn install)");
  }
  fail("the package " + packageOf(key) + " is not installed; it is an optional dependency " +
       "of skill-launcher-kit: install again without --omit=optional (or --no-optional)");
}
const program = path.join(dir, "bin", "skill-launcher-kit" + (key.startsWith("windows-") ? ".exe" : ""));

// A terminal's Ctrl+C reaches the kit as well, from the terminal: wait for
// the kit to end. TERM and HUP (a CI timeout, a task runner, a closed
// terminal) come to this process alone: pass them on. Set before the kit
// starts, so that no signal finds this process with the default action
// (the handlers run from the event loop, once `child` is set).
let child;
const onInterrupt = () => {};
const passOn = (signal) => () => child.kill(signal);
const handlers = { SIGINT: onInterrupt, SIGTERM: passOn("SIGTERM"), SIGHUP: passOn("SIGHUP") };
for (const [signal, handler] of Object.entries(handlers)) {
  process.on(signal, handler);
}
child = spawn(program, process.argv.slice(2), { stdio: "inherit", windowsHide: true });
child.on("error", (e) => fail("cannot run " + program + ": " + e.message));
child.on("exit", (code, signal) => {
  if (signal) {
    // End the way the kit ended, so that the caller sees the signal.
    for (const [name, handler] of Object.entries(handlers)) {
      process.removeListener(name, handler);
    }
    process.kill(process.pid, signal);
    // A signal Node itself ignores (SIGPIPE): the shell's code for it.
    process.exit(128 + (os.constants.signals[signal] || 0));
  }
  process.exit(code);
});
"""


def tar_gz(files):
    """A .tgz of (name, bytes, mode) in the given order, with fixed times and
    owners, as npm packs a package (every path under package/)."""
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for name, data, mode in files:
            info = tarfile.TarInfo("package/" + name)
            info.size = len(data)
            info.mode = mode
            info.mtime = FIXED_TIME
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            tar.addfile(info, io.BytesIO(data))
    out = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=out, mtime=0, compresslevel=9) as gz:
        gz.write(raw.getvalue())
    return out.getvalue()


def npm_json(obj):
    return (json.dumps(obj, indent=2) + "\n").encode()


def npm_packages(version, kits, launchers, texts):
    """(file name, bytes) of each platform's package, then of the main one."""
    out = []
    for key in PLATFORMS:
        os_names, cpus = NPM_OS_CPU[key]
        manifest = {
            "name": npm_platform_package(key),
            "version": version,
            "description": "skill-launcher-kit for %s, with the placeholder launchers of all five "
                           "platforms (installed through the package skill-launcher-kit)" % key,
            "keywords": KEYWORDS,
            "license": "MIT",
            "os": os_names,
            "cpu": cpus,
            "preferUnplugged": True,
        }
        files = [("README.md", platform_readme(key), 0o644)]
        files += [(name, texts[name], 0o644) for name in LICENCE_FILES]
        files.append(("bin/" + kit_name(key), kits[key], 0o755))
        for other in PLATFORMS:
            files.append(("bin/" + launcher_name(other), launchers[other], 0o755))
        files.append(("package.json", npm_json(manifest), 0o644))
        files.sort(key=lambda f: f[0])
        out.append((npm_tarball(npm_platform_package(key), version), tar_gz(files)))
    main = {
        "name": NAME,
        "version": version,
        "description": SUMMARY,
        "keywords": KEYWORDS,
        "license": "MIT",
        "bin": {NAME: "bin/skill-launcher-kit.js"},
        "optionalDependencies": {npm_platform_package(key): version for key in PLATFORMS},
        "engines": {"node": ">=14"},
    }
    files = [("README.md", package_readme(version, "npm"), 0o644),
             ("bin/skill-launcher-kit.js", NPM_BIN_SCRIPT.encode(), 0o755),
             ("package.json", npm_json(main), 0o644)]
    files += [(name, texts[name], 0o644) for name in LICENCE_FILES + DOC_FILES]
    files.sort(key=lambda f: f[0])
    out.append((npm_tarball(NAME, version), tar_gz(files)))
    return out


# ---------------------------------------------------------------- PyPI

PY_INIT = '''"""skill-launcher-kit, the Skill author's tool for skill-launcher: the native
program of this platform and the placeholder launchers of all five, in bin/;
the author's documentation in docs/."""

import os
import signal
import subprocess
import sys

__version__ = "{version}"


def program():
    """Path of the native skill-launcher-kit of this wheel."""
    name = "skill-launcher-kit.exe" if os.name == "nt" else "skill-launcher-kit"
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "bin", name)


def main():
    path = program()
    args = [path] + sys.argv[1:]
    if os.name == "nt":
        try:
            return subprocess.run(args).returncode
        except KeyboardInterrupt:
            return 130
    # Python starts with SIGPIPE and SIGXFSZ ignored, and exec keeps a
    # signal ignored: the kit, and the business program try runs, start with
    # the dispositions a shell gives them.
    for name in ("SIGPIPE", "SIGXFSZ"):
        signal.signal(getattr(signal, name), signal.SIG_DFL)
    try:
        os.execv(path, args)
    except OSError as e:
        sys.stderr.write("skill-launcher-kit: cannot run %s: %s\\n" % (path, e))
        return 2
'''

PY_MAIN = '''import sys

from skill_launcher_kit import main

sys.exit(main())
'''


def record_hash(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def wheel_tags(tag):
    """The tags a compressed platform tag stands for, one per WHEEL line."""
    return ["py3-none-" + platform for platform in tag.split(".")]


def wheel_metadata(version):
    headers = [
        ("Metadata-Version", "2.4"),
        ("Name", NAME),
        ("Version", version),
        ("Summary", SUMMARY),
        ("Keywords", ",".join(KEYWORDS)),
        ("License-Expression", "MIT"),
    ] + [("License-File", name) for name in LICENCE_FILES] + [
        ("Classifier", "Environment :: Console"),
        ("Classifier", "Operating System :: MacOS"),
        ("Classifier", "Operating System :: Microsoft :: Windows"),
        ("Classifier", "Operating System :: POSIX :: Linux"),
        ("Requires-Python", ">=3.8"),
        ("Description-Content-Type", "text/markdown"),
    ]
    return ("".join("%s: %s\n" % h for h in headers) + "\n").encode() + package_readme(version, "pypi")


def wheel(version, tag, key, kits, launchers, texts):
    dist_info = "skill_launcher_kit-%s.dist-info" % version
    files = [
        ("skill_launcher_kit/__init__.py", PY_INIT.format(version=version).encode(), 0o644),
        ("skill_launcher_kit/__main__.py", PY_MAIN.encode(), 0o644),
        ("skill_launcher_kit/bin/" + kit_name(key), kits[key], 0o755),
    ]
    for other in PLATFORMS:
        files.append(("skill_launcher_kit/bin/" + launcher_name(other), launchers[other], 0o755))
    files += [("skill_launcher_kit/" + name, texts[name], 0o644) for name in DOC_FILES]
    files += [(dist_info + "/licenses/" + name, texts[name], 0o644) for name in LICENCE_FILES]
    files += [
        (dist_info + "/METADATA", wheel_metadata(version), 0o644),
        (dist_info + "/WHEEL", ("Wheel-Version: 1.0\n"
                                "Generator: skill-launcher tools/package.py\n"
                                "Root-Is-Purelib: false\n"
                                + "".join("Tag: %s\n" % t for t in wheel_tags(tag))).encode(), 0o644),
        (dist_info + "/entry_points.txt",
         b"[console_scripts]\nskill-launcher-kit = skill_launcher_kit:main\n", 0o644),
    ]
    record = "".join("%s,%s,%d\n" % (name, record_hash(data), len(data)) for name, data, _ in files)
    record += dist_info + "/RECORD,,\n"
    files.append((dist_info + "/RECORD", record.encode(), 0o644))
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as z:
        for name, data, mode in files:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = (0o100000 | mode) << 16
            info.create_system = 3  # Unix: the mode bits above count
            z.writestr(info, data, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)
    return "skill_launcher_kit-%s-py3-none-%s.whl" % (version, tag), out.getvalue()


# ---------------------------------------------------------------- BUILDINFO

def command_output(args):
    """The first line a tool prints about itself, or None without the tool."""
    try:
        p = subprocess.run(args, capture_output=True, text=True)
    except OSError:
        return None
    lines = (p.stdout or p.stderr).strip().splitlines()
    return lines[0].strip() if p.returncode == 0 and lines else None


def debian_version(package):
    return command_output(["dpkg-query", "-W", "-f=${Version}", package])


def zig_pin():
    """(npm package, version, integrity) tools/setup-zig installs Zig from."""
    with open(os.path.join(ROOT, "tools", "setup-zig")) as f:
        text = f.read()
    return tuple(re.search(r"^%s=(\S+)$" % name, text, re.M).group(1)
                 for name in ("package", "version", "integrity"))


def build_info(version):
    """What built and packed the set, so that it can be built again
    elsewhere: the source, each toolchain's version and where it came from."""
    package, zig_version, integrity = zig_pin()
    # Where the build found it (cmake/toolchains/zig.cmake).
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache")
    zig = (os.environ.get("SKILL_LAUNCHER_ZIG")
           or shutil.which("zig", path=os.path.join(cache, "skill-launcher", "zig-" + zig_version))
           or shutil.which("zig") or "zig")
    git = command_output(["git", "-C", ROOT, "rev-parse", "HEAD"])
    if git and command_output(["git", "-C", ROOT, "status", "--porcelain", "--untracked-files=no"]):
        git += " with uncommitted changes"
    mingw = ["g++-mingw-w64-x86-64-posix", "gcc-mingw-w64-x86-64-posix-runtime",
             "mingw-w64-x86-64-dev", "binutils-mingw-w64-x86-64"]
    lines = [
        "skill-launcher %s release set" % version,
        "",
        "source: git commit %s" % (git or "unknown (not a git checkout)"),
        "",
        "linux-amd64, linux-arm64, darwin-amd64, darwin-arm64:",
        "  Zig %s, from the npm package %s@%s (integrity %s, checked by tools/setup-zig)"
        % (command_output([zig, "version"]) or "not found", package, zig_version, integrity),
        "  clang, libc++, libc++abi, libunwind, compiler_rt, musl and the macOS headers: Zig's own",
        "windows-amd64:",
        "  %s" % (command_output(["x86_64-w64-mingw32-g++-posix", "--version"]) or "mingw-w64 g++ not found"),
    ]
    lines += ["  Debian package %s %s" % (p, debian_version(p) or "not installed") for p in mingw]
    lines += [
        "configured by:",
        "  %s" % (command_output(["cmake", "--version"]) or "cmake not found"),
        "packed by tools/package.py:",
        "  Python %d.%d, its zlib deflating as zlib 1.2.13 (checked)"
        % (sys.version_info[0], sys.version_info[1]),
        "",
        "Every file of the set is listed in SHA256SUMS.",
    ]
    return ("\n".join(lines) + "\n").encode()


# ---------------------------------------------------------------- the set

def pairs(values, what):
    found = {}
    for v in values:
        key, sep, path = v.partition("=")
        if not sep or key not in PLATFORMS:
            sys.exit("package.py: --%s wants KEY=PATH with KEY one of %s, not %r"
                     % (what, ", ".join(PLATFORMS), v))
        found[key] = read(path)
    missing = [k for k in PLATFORMS if k not in found]
    if missing:
        sys.exit("package.py: no --%s for %s" % (what, ", ".join(missing)))
    return found


def previous_set(out):
    """The files of a previous release set in OUT (SHA256SUMS and what it
    lists) and its folders, or the problem that makes OUT no such set."""
    entries, folders = [], []
    for d, dirs, files in os.walk(out):
        for name in dirs + files:
            path = os.path.join(d, name)
            rel = os.path.relpath(path, out).replace(os.sep, "/")
            if os.path.islink(path) or not (os.path.isfile(path) or os.path.isdir(path)):
                return None, None, "%s is a link or a special file" % rel
            (folders if os.path.isdir(path) else entries).append(rel)
    if not entries and not folders:
        return [], [], None
    if "SHA256SUMS" not in entries:
        return None, None, "it holds %s and no SHA256SUMS" % sorted(entries + folders)[0]
    listed = {"SHA256SUMS"}
    for line in read(os.path.join(out, "SHA256SUMS")).decode("utf-8", "replace").splitlines():
        _, sep, name = line.partition("  ")
        if sep and name and not name.startswith("/") and ".." not in name.split("/"):
            listed.add(name)
    parents = {"/".join(n.split("/")[:i]) for n in listed for i in range(1, n.count("/") + 1)}
    stray = sorted(set(entries) - listed) + sorted(set(folders) - parents)
    if stray:
        return None, None, "%s is not listed in its SHA256SUMS" % stray[0]
    return entries, folders, None


def refusal(out):
    """Why OUT may not be written, or None: it must be new, empty or a
    previous release set."""
    if not os.path.lexists(out):
        return None
    if os.path.islink(out) or not os.path.isdir(out):
        return "package.py: %s is not a directory" % out
    problem = previous_set(out)[2]
    if problem:
        return ("package.py: %s is neither empty nor a previous release set (%s); nothing was "
                "changed: give a new or empty directory" % (out, problem))
    return None


def clear_out(out):
    """Makes OUT an empty directory, removing a previous release set and
    nothing else; exits, before removing anything, when OUT holds more."""
    problem = refusal(out)
    if problem:
        sys.exit(problem)
    if not os.path.lexists(out):
        return
    files, folders, _ = previous_set(out)
    for rel in files:
        os.remove(os.path.join(out, rel))
    for rel in sorted(folders, key=lambda r: -r.count("/")):
        os.rmdir(os.path.join(out, rel))


def write(path, data, mode):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--version")
    ap.add_argument("--kit", action="append", default=[])
    ap.add_argument("--launcher", action="append", default=[])
    ap.add_argument("--check-out", action="store_true",
                    help="only check that OUT_DIR may be written")
    ap.add_argument("out", metavar="OUT_DIR")
    a = ap.parse_args()
    out = os.path.abspath(a.out)
    if a.check_out:
        sys.exit(refusal(out))
    if not a.version:
        ap.error("--version is required")
    problem = check_deflate()
    if problem:
        sys.exit("package.py: " + problem)
    kits = pairs(a.kit, "kit")
    launchers = pairs(a.launcher, "launcher")
    texts = {name: read(os.path.join(ROOT, name)) for name in LICENCE_FILES + DOC_FILES}
    buildinfo = build_info(a.version)

    clear_out(out)
    os.makedirs(out, exist_ok=True)
    files = []
    for key in PLATFORMS:
        files.append(("skill-launcher-kit-" + key + exe(key), kits[key], 0o755))
        files.append((launcher_name(key), launchers[key], 0o755))
    files += [(name, texts[name], 0o644) for name in LICENCE_FILES]
    files.append(("BUILDINFO", buildinfo, 0o644))
    files += [("npm/" + name, data, 0o644)
              for name, data in npm_packages(a.version, kits, launchers, texts)]
    files += [("pypi/" + name, data, 0o644)
              for name, data in (wheel(a.version, tag, key, kits, launchers, texts)
                                 for tag, key in WHEEL_TAGS)]
    for name, data, mode in files:
        write(os.path.join(out, name), data, mode)
    sums = "".join("%s  %s\n" % (hashlib.sha256(data).hexdigest(), name)
                   for name, data, _ in sorted(files, key=lambda f: f[0]))
    write(os.path.join(out, "SHA256SUMS"), sums.encode(), 0o644)


if __name__ == "__main__":
    main()
