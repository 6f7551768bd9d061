"""The build contract, through real configures (and one build) in
directories of their own (this test is labelled slow): bad build inputs stop
the configure step, a changed input rebuilds only the generated unit, and the
kit's warnings about a configuration come at configure time. What a build
makes of its inputs: test_build_inputs.py."""

import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness as h


def configure(build_dir, inputs):
    """Configures (or reconfigures) build_dir with the toolchain of the build
    under test and exactly these build inputs, the others at their defaults;
    returns the completed process."""
    given = {"SKILL_LAUNCHER_PLATFORM": "", "SKILL_LAUNCHER_EMBEDDED_CONFIG_FILE": "",
             "SKILL_LAUNCHER_CONFIG_JSON": "", "SKILL_LAUNCHER_DOWNLOAD_HOST": h.HOST}
    given.update(inputs)
    args = ["cmake", "-S", h.SOURCE_DIR, "-B", build_dir, "-G", "Ninja",
            "-DCMAKE_BUILD_TYPE=Release", "-DSKILL_LAUNCHER_TESTS=OFF"]
    toolchain = os.environ.get("SL_TOOLCHAIN_FILE")
    if toolchain:
        args.append("-DCMAKE_TOOLCHAIN_FILE=" + toolchain)
    # A toolchain file names its compiler itself (with its arguments, for Zig).
    compiler = None if toolchain else os.environ.get("SL_CXX_COMPILER")
    if compiler and not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        args.append("-DCMAKE_CXX_COMPILER=" + compiler)
    args += ["-D%s=%s" % kv for kv in given.items()]
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def build_launcher(build_dir):
    return subprocess.run(["cmake", "--build", build_dir, "--target", "skill-launcher"],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


KIT = os.environ.get("SL_KIT", "")


class BuildFiles:
    """The commands of a configured build directory and the time and digest
    of each file the build reads, CMake's own records left out."""

    def __init__(self, commands, files):
        self.commands = commands
        self.files = files


def build_files(build_dir):
    commands = subprocess.run(["ninja", "-C", build_dir, "-t", "commands"], stdout=subprocess.PIPE,
                              text=True, check=True).stdout
    files = {}
    for directory, dirs, names in os.walk(build_dir):
        if directory == build_dir:
            # CMake's and Ninja's own records, read by no command but the
            # one that configures again.
            dirs[:] = [d for d in dirs if d != "CMakeFiles"]
            names = [n for n in names
                     if n not in ("CMakeCache.txt", "build.ninja", ".ninja_log", ".ninja_deps")]
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, build_dir)] = (os.stat(path).st_mtime_ns,
                                                           hashlib.sha256(f.read()).hexdigest())
    return BuildFiles(commands, files)


def readers(build_dir, path):
    """The outputs of the build steps that read path (relative to
    build_dir), relative to build_dir."""
    found = set()
    build_dir = os.path.abspath(build_dir)
    # The build files name a file by its relative or by its absolute path.
    for name in (path, os.path.join(build_dir, path)):
        query = subprocess.run(["ninja", "-C", build_dir, "-t", "query", name],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        if "  outputs:\n" in query:
            outputs = query.split("  outputs:\n", 1)[1]
            found.update(os.path.relpath(os.path.join(build_dir, line.strip()), build_dir)
                         for line in outputs.splitlines() if line.startswith("    "))
    return sorted(found)


class BuildContractTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not h.BUILD_DIR:
            raise unittest.SkipTest("SL_BUILD_DIR is not set; run through ctest")
        # Kept between runs, so that a second run only reconfigures.
        cls.root = os.path.join(h.BUILD_DIR, "e2e-build")
        os.makedirs(cls.root, exist_ok=True)
        cls.tmp = tempfile.mkdtemp(prefix="sl-build-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_bad_inputs_stop_the_configure_step(self):
        too_long = os.path.join(self.tmp, "too-long.b64")
        with open(too_long, "w") as f:
            f.write("A" * 16388)
        cases = [
            ({"SKILL_LAUNCHER_EMBEDDED_CONFIG_FILE": too_long},
             "holds at most 16384 bytes of configuration text"),
            ({"SKILL_LAUNCHER_PLATFORM": "linux-x86"}, "SKILL_LAUNCHER_PLATFORM"),
            ({"SKILL_LAUNCHER_PLATFORM": "Linux-amd64"}, "SKILL_LAUNCHER_PLATFORM"),
            ({"SKILL_LAUNCHER_EMBEDDED_CONFIG_FILE": __file__, "SKILL_LAUNCHER_CONFIG_JSON": __file__},
             "both"),
            ({"SKILL_LAUNCHER_EMBEDDED_CONFIG_FILE": "/nonexistent/config.txt"}, "no such file"),
            ({"SKILL_LAUNCHER_DOWNLOAD_HOST": "bad host/x"}, "SKILL_LAUNCHER_DOWNLOAD_HOST"),
        ]
        # One build directory for every case: each configure names every
        # input, so none is left over from the case before.
        build_dir = os.path.join(self.root, "configure")
        for inputs, text in cases:
            with self.subTest(inputs=inputs):
                result = configure(build_dir, inputs)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                # CMake wraps long messages.
                self.assertIn(text, " ".join(result.stdout.split()))
        # The same directory configures again once the inputs are good.
        result = configure(build_dir, {})
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_changed_input_changes_only_the_generated_unit(self):
        # What a reconfigure leaves for the build to do, read from the build
        # files alone: the compile and link commands stay as they were, and
        # of the files the build reads, the reconfigure rewrites the
        # generated unit (and the shipped configuration the configuration
        # check reads) and nothing else. The only object made from the
        # generated unit is its own; so a changed input recompiles that one
        # file and relinks, and an unchanged one rebuilds nothing.
        build_dir = os.path.join(self.root, "reconfigure")
        result = configure(build_dir, {"SKILL_LAUNCHER_DOWNLOAD_HOST": "first.example.org"})
        self.assertEqual(result.returncode, 0, result.stdout)
        before = build_files(build_dir)
        result = configure(build_dir, {"SKILL_LAUNCHER_DOWNLOAD_HOST": "mirror.example.org"})
        self.assertEqual(result.returncode, 0, result.stdout)
        after = build_files(build_dir)
        self.assertEqual(after.commands, before.commands)
        rewritten = sorted(name for name in after.files if after.files[name] != before.files.get(name))
        self.assertEqual(rewritten, ["generated/build_inputs.cpp", "generated/shipped-config.json"])
        obj = ".obj" if h.WINDOWS else ".o"
        self.assertEqual(readers(build_dir, "generated/build_inputs.cpp"),
                         ["CMakeFiles/skill-launcher.dir/generated/build_inputs.cpp" + obj])
        self.assertEqual(readers(build_dir, "generated/shipped-config.json"),
                         ["generated/config-check.stamp"])
        # A reconfigure without a change rewrites none of them.
        configure(build_dir, {"SKILL_LAUNCHER_DOWNLOAD_HOST": "mirror.example.org"})
        again = build_files(build_dir)
        self.assertEqual(again.commands, after.commands)
        self.assertEqual(again.files, after.files)

    def test_changed_input_recompiles_only_the_generated_unit(self):
        # The same seen from a real build, once: natively, with the compiler
        # of the plain build.
        if h.EMULATOR or h.SANITIZED or os.environ.get("SL_TOOLCHAIN_FILE"):
            self.skipTest("built once, in the plain native build; here the build files show it")
        build_dir = os.path.join(self.root, "rebuild")
        other = "mirror.example.org"
        result = configure(build_dir, {"SKILL_LAUNCHER_DOWNLOAD_HOST": "first.example.org"})
        self.assertEqual(result.returncode, 0, result.stdout)
        first = build_launcher(build_dir)
        self.assertEqual(first.returncode, 0, first.stdout)
        result = configure(build_dir, {"SKILL_LAUNCHER_DOWNLOAD_HOST": other})
        self.assertEqual(result.returncode, 0, result.stdout)
        build = build_launcher(build_dir)
        self.assertEqual(build.returncode, 0, build.stdout)
        compiled = re.findall(r"Building CXX object (\S+)", build.stdout)
        self.assertEqual(compiled, ["CMakeFiles/skill-launcher.dir/generated/build_inputs.cpp.o"])
        skill = tempfile.mkdtemp(dir=self.tmp)
        h.write(os.path.join(skill, "SKILL.md"), h.SKILL_MD)
        exe = h.install_launcher(skill, os.path.join(build_dir, "skill-launcher"))
        out = subprocess.run([exe, "check", "--workspace", "/w"], stdout=subprocess.PIPE).stdout
        answer = h.load_response(out)
        self.assertEqual(answer["installDocUrl"], f"https://{other}/Skills/corvane/corvane-install.md")
        # A reconfigure without a change rebuilds nothing.
        configure(build_dir, {"SKILL_LAUNCHER_DOWNLOAD_HOST": other})
        build = build_launcher(build_dir)
        self.assertNotIn("Building CXX object", build.stdout)

    @unittest.skipUnless(KIT, "SL_KIT is not set; run through ctest")
    def test_invalid_configuration_warns_at_configure_time(self):
        if h.EMULATOR:
            self.skipTest("the kit of a cross build is no host kit")
        config = os.path.join(self.tmp, "bad.json")
        with open(config, "w") as f:
            json.dump(h.shipped_config(schemaVersion=3, skillVersion="x"), f)
        result = subprocess.run(
            ["cmake", "-S", h.SOURCE_DIR, "-B", os.path.join(self.root, "configure-warning"), "-G", "Ninja",
             "-DSKILL_LAUNCHER_TESTS=OFF", "-DSKILL_LAUNCHER_CONFIG_JSON=" + config,
             "-DSKILL_LAUNCHER_KIT=" + KIT],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(result.returncode, 0, result.stdout)
        warnings = re.findall(r"CMake Warning at .*?\n\n", result.stdout, re.S)
        self.assertEqual(len(warnings), 2, result.stdout)
        text = " ".join(" ".join(warnings).split())
        self.assertIn("schemaVersion: must be 1 (found 3)", text)
        self.assertIn('skillVersion: must be a semantic version', text)


if __name__ == "__main__":
    unittest.main()
