"""The build contract: build inputs, reconfiguring, and static programs."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness as h


class BuildContractTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not h.BUILD_DIR:
            raise unittest.SkipTest("SL_BUILD_DIR is not set; run through ctest")
        cls.tmp = tempfile.mkdtemp(prefix="sl-build-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def configure(self, build_dir, **cache):
        args = ["cmake", "-S", h.SOURCE_DIR, "-B", build_dir, "-G", "Ninja",
                "-DSKILL_LAUNCHER_TESTS=OFF"] + ["-D%s=%s" % kv for kv in cache.items()]
        return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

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
        for cache, text in cases:
            with self.subTest(cache=cache):
                build_dir = tempfile.mkdtemp(dir=self.tmp)
                result = self.configure(build_dir, **cache)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                # CMake wraps long messages.
                self.assertIn(text, " ".join(result.stdout.split()))

    def test_changed_input_rebuilds_only_the_generated_unit(self):
        # The shared variant directory has been built by the variant helper.
        h.variant("shipped")
        build_dir = os.path.join(h.BUILD_DIR, "e2e-variants", "build")
        other = "mirror.example.org"
        with open(os.path.join(h.BUILD_DIR, "e2e-variants", ".lock"), "w") as lock:
            import fcntl
            fcntl.flock(lock, fcntl.LOCK_EX)
            first = h.build_variant(build_dir, {"SKILL_LAUNCHER_DOWNLOAD_HOST": "first.example.org"})
            self.assertEqual(first.returncode, 0, first.stdout)
            result = h.build_variant(build_dir, {"SKILL_LAUNCHER_DOWNLOAD_HOST": other},
                                     configure_only=True)
            self.assertEqual(result.returncode, 0, result.stdout)
            build = subprocess.run(["cmake", "--build", build_dir, "--target", "skill-launcher"],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            self.assertEqual(build.returncode, 0, build.stdout)
            compiled = re.findall(r"Building CXX object (\S+)", build.stdout)
            # Object files end in .obj in Windows builds.
            obj = ".obj" if h.WINDOWS else ".o"
            self.assertEqual(compiled, ["CMakeFiles/skill-launcher.dir/generated/build_inputs.cpp" + obj])
            skill = tempfile.mkdtemp(dir=self.tmp)
            h.write(os.path.join(skill, "SKILL.md"), h.SKILL_MD)
            exe = h.install_launcher(skill, h.built_launcher(build_dir))
            out = subprocess.run(h.EMULATOR + [exe, "check", "--workspace", h.native("/w")],
                                 stdout=subprocess.PIPE).stdout
            answer = h.load_response(out)
            self.assertEqual(answer["installDocUrl"], f"https://{other}/Skills/corvane/corvane-install.md")
            self.assertEqual(answer["preparation"]["zipUrl"],
                             f"https://{other}/Skills/corvane/runtime/0.1.9/{h.PLATFORM}/runtime.zip")
            # A reconfigure without a change rebuilds nothing.
            self.configure(build_dir)
            build = subprocess.run(["cmake", "--build", build_dir, "--target", "skill-launcher"],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            self.assertNotIn("Building CXX object", build.stdout)

    def test_platform_key_can_be_set_on_any_host(self):
        exe = h.variant("key-windows", SKILL_LAUNCHER_PLATFORM="windows-amd64")
        skill = tempfile.mkdtemp(dir=self.tmp)
        h.write(os.path.join(skill, "SKILL.md"), h.SKILL_MD)
        exe = h.install_launcher(skill, exe)
        answer = h.load_response(subprocess.run(h.EMULATOR + [exe, "check", "--workspace", h.native("/w")],
                                           stdout=subprocess.PIPE).stdout)
        self.assertEqual(answer["platform"], "windows-amd64")
        self.assertEqual(answer["expectedLayout"]["entry"], "bin/corvane_windows_amd64.exe")

    def test_config_json_is_encoded_by_the_build(self):
        path = os.path.join(self.tmp, "config.json")
        with open(path, "w") as f:
            json.dump(h.shipped_config(skillVersion="2.0.0"), f)
        exe = h.variant("json-2.0.0", SKILL_LAUNCHER_CONFIG_JSON=path)
        skill = tempfile.mkdtemp(dir=self.tmp)
        h.write(os.path.join(skill, "SKILL.md"), "---\nname: corvane\nversion: 2.0.0\n---\n")
        exe = h.install_launcher(skill, exe)
        answer = h.load_response(subprocess.run(h.EMULATOR + [exe, "check", "--workspace", h.native("/w")],
                                           stdout=subprocess.PIPE).stdout)
        self.assertEqual((answer["skillVersion"], answer["runtimeVersion"]), ("2.0.0", "2.0.0"))


# The programs that ship: each one file that needs nothing beside the system.
SHIPPED = [p for p in (h.LAUNCHER, os.environ.get("SL_KIT", "")) if p]


class StaticBinaryTest(unittest.TestCase):
    def test_linux_launcher_has_no_dynamic_dependencies(self):
        if not h.PLATFORM.startswith("linux-"):
            self.skipTest("only Linux launchers are checked for static linking")
        if h.SANITIZED:
            self.skipTest("the sanitizer runtimes are shared libraries: a sanitized launcher is not static")
        if not shutil.which("readelf"):
            self.skipTest("readelf is not installed")
        for program in SHIPPED:
            with self.subTest(program=program):
                headers = subprocess.run(["readelf", "-lW", program], stdout=subprocess.PIPE, text=True).stdout
                self.assertNotIn("INTERP", headers)
                dynamic = subprocess.run(["readelf", "-dW", program], stdout=subprocess.PIPE, text=True).stdout
                self.assertNotIn("NEEDED", dynamic)

    def test_windows_launcher_needs_no_runtime_dll(self):
        if not h.WINDOWS:
            self.skipTest("only Windows launchers import DLLs")
        objdump = shutil.which("x86_64-w64-mingw32-objdump") or shutil.which("objdump")
        if not objdump:
            self.skipTest("objdump is not installed")
        # Only the system's own libraries: no libstdc++, libgcc or winpthread
        # DLL has to travel with the launcher or the kit.
        system = {"kernel32.dll", "msvcrt.dll", "shell32.dll", "advapi32.dll", "user32.dll",
                  "ucrtbase.dll", "ntdll.dll"}
        for program in SHIPPED:
            with self.subTest(program=program):
                headers = subprocess.run([objdump, "-p", program], stdout=subprocess.PIPE, text=True).stdout
                dlls = sorted(n.lower() for n in re.findall(r"DLL Name: (\S+)", headers))
                self.assertTrue(dlls, headers)
                self.assertEqual([d for d in dlls if d not in system and not d.startswith("api-ms-win-")], [])


if __name__ == "__main__":
    unittest.main()
