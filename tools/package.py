#!/usr/bin/env python3
"""Assembles the release set from built kits and placeholder launchers: the
ten programs, the npm packages and the Python wheels, and SHA256SUMS over
all of them. No network, no compiler: tools/release-set builds the programs
and calls this; tools/test calls it on the builds of its presets.

    python3 tools/package.py --version V \\
        --kit KEY=PATH ... --launcher KEY=PATH ... OUT_DIR

Every platform key needs one --kit and one --launcher. The output depends on
the inputs' bytes alone (fixed times, owners, modes and order in every
archive), so two runs give the same SHA256SUMS.
"""

import argparse
import base64
import gzip
import hashlib
import io
import json
import os
import shutil
import sys
import tarfile
import zipfile

PLATFORMS = ["linux-amd64", "linux-arm64", "windows-amd64", "darwin-amd64", "darwin-arm64"]

# npm's names of each platform (process.platform, process.arch).
NPM_OS_CPU = {
    "linux-amd64": ("linux", "x64"),
    "linux-arm64": ("linux", "arm64"),
    "windows-amd64": ("win32", "x64"),
    "darwin-amd64": ("darwin", "x64"),
    "darwin-arm64": ("darwin", "arm64"),
}

# Wheel platform tags. The Linux kits are static: one file serves glibc
# (manylinux) and musl (musllinux) systems alike, from the oldest each tag
# family names.
WHEEL_TAGS = [
    ("manylinux_2_17_x86_64.manylinux2014_x86_64", "linux-amd64"),
    ("musllinux_1_1_x86_64", "linux-amd64"),
    ("manylinux_2_17_aarch64.manylinux2014_aarch64", "linux-arm64"),
    ("musllinux_1_1_aarch64", "linux-arm64"),
    ("macosx_11_0_x86_64", "darwin-amd64"),
    ("macosx_11_0_arm64", "darwin-arm64"),
    ("win_amd64", "windows-amd64"),
]

# 2020-01-01 00:00:00 UTC: every file of every archive carries this time.
FIXED_TIME = 1577836800

NAME = "skill-launcher-kit"
SUMMARY = "The Skill author's tool for skill-launcher: stamp, launchers, manifest, pack, lint"
HOMEPAGE_NOTE = ("Installs the native `skill-launcher-kit` program of this platform, with the "
                 "placeholder launchers of all five platforms beside it.\n")


def exe(key):
    return ".exe" if key.startswith("windows-") else ""


def kit_name(key):
    return "skill-launcher-kit" + exe(key)


def launcher_name(key):
    return "skill-launcher-" + key + exe(key)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# ---------------------------------------------------------------- npm

NPM_BIN_SCRIPT = r"""#!/usr/bin/env node
// Runs the skill-launcher-kit program of this platform, installed by npm as
// the optional dependency skill-launcher-kit-<platform> (no install script,
// no download).
"use strict";
const { spawnSync } = require("child_process");
const path = require("path");

const keys = {
  "linux x64": "linux-amd64",
  "linux arm64": "linux-arm64",
  "win32 x64": "windows-amd64",
  "darwin x64": "darwin-amd64",
  "darwin arm64": "darwin-arm64",
};
const key = keys[process.platform + " " + process.arch];
if (!key) {
  process.stderr.write(
    "skill-launcher-kit: no build for " + process.platform + " " + process.arch +
    " (there are: linux x64 and arm64, win32 x64, darwin x64 and arm64)\n");
  process.exit(2);
}
const pkg = "skill-launcher-kit-" + key;
let dir;
try {
  dir = path.dirname(require.resolve(pkg + "/package.json"));
} catch (e) {
  process.stderr.write(
    "skill-launcher-kit: the package " + pkg + " is not installed; it is an optional " +
    "dependency of skill-launcher-kit: install again without --omit=optional (or " +
    "--no-optional)\n");
  process.exit(2);
}
const program = path.join(dir, "bin", "skill-launcher-kit" + (key.startsWith("windows-") ? ".exe" : ""));
const result = spawnSync(program, process.argv.slice(2), { stdio: "inherit", windowsHide: true });
if (result.error) {
  process.stderr.write("skill-launcher-kit: cannot run " + program + ": " + result.error.message + "\n");
  process.exit(2);
}
if (result.signal) {
  process.kill(process.pid, result.signal);
}
process.exit(result.status === null ? 2 : result.status);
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


def npm_packages(version, kits, launchers, readme):
    """(file name, bytes) of the main package and of each platform's."""
    out = []
    main = {
        "name": NAME,
        "version": version,
        "description": SUMMARY,
        "license": "SEE LICENSE IN README.md",
        "bin": {NAME: "bin/skill-launcher-kit.js"},
        "optionalDependencies": {NAME + "-" + key: version for key in PLATFORMS},
        "engines": {"node": ">=14"},
    }
    out.append(("%s-%s.tgz" % (NAME, version), tar_gz([
        ("README.md", readme, 0o644),
        ("bin/skill-launcher-kit.js", NPM_BIN_SCRIPT.encode(), 0o755),
        ("package.json", npm_json(main), 0o644),
    ])))
    for key in PLATFORMS:
        os_name, cpu = NPM_OS_CPU[key]
        manifest = {
            "name": NAME + "-" + key,
            "version": version,
            "description": "skill-launcher-kit for %s, with the placeholder launchers of all five "
                           "platforms (installed through the package skill-launcher-kit)" % key,
            "license": "SEE LICENSE IN README.md",
            "os": [os_name],
            "cpu": [cpu],
            "preferUnplugged": True,
        }
        files = [("README.md", readme, 0o644)]
        files.append(("bin/" + kit_name(key), kits[key], 0o755))
        for other in PLATFORMS:
            files.append(("bin/" + launcher_name(other), launchers[other], 0o755))
        files.append(("package.json", npm_json(manifest), 0o644))
        files.sort(key=lambda f: f[0])
        out.append(("%s-%s-%s.tgz" % (NAME, key, version), tar_gz(files)))
    return out


# ---------------------------------------------------------------- PyPI

PY_INIT = '''"""skill-launcher-kit, the Skill author's tool for skill-launcher: the native
program of this platform and the placeholder launchers of all five, in bin/."""

import os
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


def wheel(version, tag, key, kits, launchers, readme):
    dist_info = "skill_launcher_kit-%s.dist-info" % version
    files = [
        ("skill_launcher_kit/__init__.py", PY_INIT.format(version=version).encode(), 0o644),
        ("skill_launcher_kit/__main__.py", PY_MAIN.encode(), 0o644),
        ("skill_launcher_kit/bin/" + kit_name(key), kits[key], 0o755),
    ]
    for other in PLATFORMS:
        files.append(("skill_launcher_kit/bin/" + launcher_name(other), launchers[other], 0o755))
    metadata = ("Metadata-Version: 2.1\n"
                "Name: %s\n"
                "Version: %s\n"
                "Summary: %s\n"
                "Requires-Python: >=3.8\n"
                "Description-Content-Type: text/markdown\n"
                "\n" % (NAME, version, SUMMARY)).encode() + readme
    files += [
        (dist_info + "/METADATA", metadata, 0o644),
        (dist_info + "/WHEEL", ("Wheel-Version: 1.0\n"
                                "Generator: skill-launcher tools/package.py\n"
                                "Root-Is-Purelib: false\n"
                                "Tag: py3-none-%s\n" % tag).encode(), 0o644),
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


def write(path, data, mode):
    with open(path, "wb") as f:
        f.write(data)
    os.chmod(path, mode)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--version", required=True)
    ap.add_argument("--kit", action="append", default=[])
    ap.add_argument("--launcher", action="append", default=[])
    ap.add_argument("--readme", default=os.path.join(os.path.dirname(__file__), "..", "README.md"))
    ap.add_argument("out")
    a = ap.parse_args()
    kits = pairs(a.kit, "kit")
    launchers = pairs(a.launcher, "launcher")
    readme = read(a.readme)

    if os.path.exists(a.out):
        shutil.rmtree(a.out)
    os.makedirs(os.path.join(a.out, "npm"))
    os.makedirs(os.path.join(a.out, "pypi"))
    names = []
    for key in PLATFORMS:
        for name, data in (("skill-launcher-kit-" + key + exe(key), kits[key]),
                           (launcher_name(key), launchers[key])):
            write(os.path.join(a.out, name), data, 0o755)
            names.append(name)
    for name, data in npm_packages(a.version, kits, launchers, readme):
        write(os.path.join(a.out, "npm", name), data, 0o644)
        names.append("npm/" + name)
    for tag, key in WHEEL_TAGS:
        name, data = wheel(a.version, tag, key, kits, launchers, readme)
        write(os.path.join(a.out, "pypi", name), data, 0o644)
        names.append("pypi/" + name)
    sums = "".join("%s  %s\n" % (hashlib.sha256(read(os.path.join(a.out, n))).hexdigest(), n)
                   for n in sorted(names))
    write(os.path.join(a.out, "SHA256SUMS"), sums.encode(), 0o644)


if __name__ == "__main__":
    main()
