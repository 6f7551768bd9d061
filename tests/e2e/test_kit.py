"""The built skill-launcher-kit: its help, its usage errors and exit codes."""

import json
import os
import subprocess
import tempfile
import unittest

import harness as h

KIT = os.environ.get("SL_KIT", "")


def kit(*args):
    p = subprocess.run(h.EMULATOR + [KIT, *args], capture_output=True)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


@unittest.skipUnless(KIT, "SL_KIT is not set")
class KitCommandLineTest(unittest.TestCase):
    def test_help_lists_every_command(self):
        code, out, err = kit("--help")
        self.assertEqual((code, err), (0, ""))
        self.assertTrue(out.startswith("skill-launcher-kit: "))
        self.assertIn("  config check  validate a launcher configuration file\n", out)
        self.assertIn("  2  the command line or an input could not be used\n", out)
        for args in (["help", "config", "check"], ["config", "check", "--help"]):
            code, out, err = kit(*args)
            self.assertEqual((code, err), (0, ""), args)
            self.assertTrue(out.startswith("usage: skill-launcher-kit config check [--base64] CONFIG\n"), out)

    def test_version(self):
        code, out, _ = kit("--version")
        self.assertEqual(code, 0)
        self.assertRegex(out, r"^skill-launcher-kit \d+\.\d+\.\d+\n$")

    def test_usage_errors_exit_2_on_stderr(self):
        cases = [
            ([], "usage: skill-launcher-kit COMMAND [OPTIONS] [ARGUMENTS]\n"),
            (["frobnicate"], "skill-launcher-kit: unknown command 'frobnicate'\n"),
            (["help", "nope"], "skill-launcher-kit: no command named 'nope'\n"),
            (["config", "check"],
             "skill-launcher-kit config check: expected one argument, the configuration file\n"),
            (["config", "check", "--bogus", "x"], "skill-launcher-kit config check: unknown option --bogus\n"),
        ]
        for args, first_line in cases:
            code, out, err = kit(*args)
            self.assertEqual((code, out), (2, ""), args)
            self.assertTrue(err.startswith(first_line), (args, err))

    def test_config_check(self):
        with tempfile.TemporaryDirectory() as d:
            good = os.path.join(d, "good.json")
            with open(good, "w") as f:
                json.dump(h.shipped_config(), f)
            code, out, err = kit("config", "check", good)
            self.assertEqual((code, out, err), (0, good + ": valid\n", ""))
            missing = os.path.join(d, "missing.json")
            code, _, err = kit("config", "check", missing)
            self.assertEqual(code, 2)
            self.assertTrue(err.startswith("skill-launcher-kit config check: cannot read "), err)
            bad = os.path.join(d, "bad.json")
            with open(bad, "w") as f:
                f.write('{"schemaVersion": 2}')
            code, out, _ = kit("config", "check", bad)
            self.assertEqual(code, 1)
            self.assertTrue(out.startswith(bad + ": "), out)


if __name__ == "__main__":
    unittest.main()
