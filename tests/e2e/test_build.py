"""The build contract, through real configures and builds of their own (this
test is labelled slow): bad build inputs stop the configure step, and a
changed input rebuilds only the generated unit, and the kit's warnings about a
configuration come at configure time."""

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

    def test_changed_input_rebuilds_only_the_generated_unit(self):
        build_dir = os.path.join(self.root, "reconfigure")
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
        # Object files end in .obj in Windows builds.
        obj = ".obj" if h.WINDOWS else ".o"
        self.assertEqual(compiled, ["CMakeFiles/skill-launcher.dir/generated/build_inputs.cpp" + obj])
        skill = tempfile.mkdtemp(dir=self.tmp)
        h.write(os.path.join(skill, "SKILL.md"), h.SKILL_MD)
        launcher = os.path.join(build_dir, os.path.basename(h.LAUNCHER))
        exe = h.install_launcher(skill, launcher)
        out = subprocess.run(h.EMULATOR + [exe, "check", "--workspace", h.native("/w")],
                             stdout=subprocess.PIPE).stdout
        answer = h.load_response(out)
        self.assertEqual(answer["installDocUrl"], f"https://{other}/Skills/corvane/corvane-install.md")
        self.assertEqual(answer["preparation"]["zipUrl"],
                         f"https://{other}/Skills/corvane/runtime/0.1.9/{h.PLATFORM}/runtime.zip")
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
