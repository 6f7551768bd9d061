"""What the build makes of its inputs (the launchers the build makes beside
its own, variants.py), and the programs that ship: static ones."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import harness as h


class BuildInputsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sl-build-inputs-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def check(self, launcher, skill_md=h.SKILL_MD):
        skill = tempfile.mkdtemp(dir=self.tmp)
        h.write(os.path.join(skill, "SKILL.md"), skill_md)
        exe = h.install_launcher(skill, launcher)
        return h.load_response(subprocess.run(h.EMULATOR + [exe, "check", "--workspace", h.native("/w")],
                                              stdout=subprocess.PIPE).stdout)

    def test_platform_key_can_be_set_on_any_host(self):
        answer = self.check(h.variant("key-windows"))
        self.assertEqual(answer["platform"], "windows-amd64")
        self.assertEqual(answer["expectedLayout"]["entry"], "bin/corvane_windows_amd64.exe")

    def test_download_host_is_the_host_of_the_shipped_urls(self):
        answer = self.check(h.variant("mirror-host"))
        host = "https://mirror.example.org/Skills/corvane/"
        self.assertEqual(answer["installDocUrl"], host + "corvane-install.md")
        self.assertEqual(answer["preparation"]["zipUrl"],
                         host + "runtime/0.1.9/%s/runtime.zip" % h.PLATFORM)

    def test_config_json_is_encoded_by_the_build(self):
        answer = self.check(h.variant("version-2.0.0"), "---\nname: corvane\nversion: 2.0.0\n---\n")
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
